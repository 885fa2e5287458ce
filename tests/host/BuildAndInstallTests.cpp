// The build as a user meets it: configuring again rewrites nothing the compiler reads, and the install holds a
// stripped program and only the icons the program names.
#include <gtest/gtest.h>

#include <elf.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    // A file that cannot be opened gives an empty string and no error; sectionNames turns that
    // into an empty set, so a missing program shows up at the test's check for .text.
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

int runCmake(const std::vector<std::string>& arguments) {
    testing::ChildProcess cmake(LUMETTO_CMAKE_COMMAND, arguments, {});
    auto status = cmake.waitForExit(300);
    // No exit status within the wait becomes -1, so the callers' comparison with 0 fails for a
    // hung run just as for an error exit.
    return status ? *status : -1;
}

// The section names of a 64-bit ELF file.
std::set<std::string> sectionNames(const std::string& elf) {
    std::set<std::string> names;
    if (elf.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr header;
    std::memcpy(&header, elf.data(), sizeof header);
    auto section = [&](std::size_t i) {
        // The zeroed header is what remains when the table entry would run past the end of the
        // data, so a truncated file is never read beyond its size.
        Elf64_Shdr s{};
        const std::size_t at = header.e_shoff + i * header.e_shentsize;
        if (at + sizeof s <= elf.size()) std::memcpy(&s, elf.data() + at, sizeof s);
        return s;
    };
    // Section names are not in the headers: e_shstrndx picks the section that holds them, and each
    // sh_name is an offset into it. The name is then read up to its NUL.
    const Elf64_Shdr strings = section(header.e_shstrndx);
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const std::size_t at = strings.sh_offset + section(i).sh_name;
        if (at < elf.size()) names.insert(std::string(elf.c_str() + at));
    }
    return names;
}

// Every quoted word in the program's sources that names one of the icon package's pictures.
std::set<std::string> iconNamesInSources(const fs::path& iconFolder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(LUMETTO_SOURCE_DIR) / "src")) {
        if (!entry.is_regular_file()) continue;
        const std::string text = readAll(entry.path());
        // Quotes are taken in pairs, and the search resumes after the closing one. In f("gear",
        // "moon") the words are gear and moon; the text between the pairs is not mistaken for a
        // word.
        for (std::size_t open = text.find('"'); open != std::string::npos;) {
            const std::size_t close = text.find('"', open + 1);
            if (close == std::string::npos) break;
            const std::string word = text.substr(open + 1, close - open - 1);
            // Only lower-case letters, digits and hyphens pass, so paths, messages and format
            // strings are dropped before the disk is asked whether word.svg exists.
            const bool plain = !word.empty() && word.size() < 64 &&
                               word.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
            if (plain && fs::exists(iconFolder / (word + ".svg"))) names.insert(word);
            open = text.find('"', close + 1);
        }
    }
    return names;
}

std::set<std::string> stemsIn(const fs::path& folder) {
    std::set<std::string> stems;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty set instead of an
    // exception, and the caller's comparison then reports each missing icon by name.
    for (const auto& entry : fs::directory_iterator(folder, ec)) stems.insert(entry.path().stem().string());
    return stems;
}

TEST(Build, ConfiguringAgainRewritesNothingTheCompilerReads) {
    TempDir build;
    const std::vector<std::string> configure{"-S", LUMETTO_SOURCE_DIR, "-B", build.path().string(), "-G", "Ninja",
                                             "-DLUMETTO_BENCH=OFF"};
    ASSERT_EQ(runCmake(configure), 0);
    std::map<fs::path, fs::file_time_type> written;
    for (const auto& entry : fs::recursive_directory_iterator(build.path() / "generated"))
        written[entry.path()] = entry.last_write_time();
    // Without this check an empty folder would leave the loop below nothing to compare, and the
    // test would pass without testing anything.
    ASSERT_FALSE(written.empty());
    ASSERT_EQ(runCmake(configure), 0);
    // The map also holds subfolders, whose times change when an entry is added or removed, so a
    // file deleted and created again there is noticed too.
    for (const auto& [file, time] : written) EXPECT_EQ(fs::last_write_time(file), time) << file;
}

TEST(Install, HoldsAStrippedProgramAndOnlyTheIconsItNames) {
    TempDir prefix;
    ASSERT_EQ(runCmake({"--install", LUMETTO_BINARY_DIR, "--prefix", prefix.path().string()}), 0);

    const auto sections = sectionNames(readAll(prefix.path() / "bin" / "lumetto"));
    // This must hold before the two absences mean anything: an unreadable program gives an empty
    // set, which has no .symtab either.
    ASSERT_TRUE(sections.count(".text"));
    EXPECT_FALSE(sections.count(".symtab"));
    EXPECT_FALSE(sections.count(".debug_info"));

    const fs::path shared = prefix.path() / "share" / "lumetto";
    EXPECT_TRUE(fs::exists(shared / "GameAssets.pack"));
    EXPECT_TRUE(fs::exists(shared / "Dictionary"));
    // The tray's icons come rendered: the item's in its sizes, the menu's as symbolic bitmaps GTK recolours.
    for (const char* icon : {"lumetto-joystick-fill.png", "hicolor/22x22/apps/lumetto-joystick-fill.png",
                             "lumetto-gear-fill-symbolic.symbolic.png", "lumetto-moon-fill-symbolic.symbolic.png"})
        EXPECT_TRUE(fs::is_regular_file(shared / "TrayIcons" / icon)) << icon;
    for (const char* folder : {"Phosphor", "Tabler"}) {
        SCOPED_TRACE(folder);
        const auto installed = stemsIn(shared / folder);
        const auto named = iconNamesInSources(fs::path(LUMETTO_BINARY_DIR) / "resources" / folder);
        ASSERT_FALSE(named.empty());
        for (const auto& name : named) EXPECT_TRUE(installed.count(name)) << name << " is not installed";
        // The loop above names each missing icon; equality adds the other direction, an installed
        // icon that no source mentions.
        EXPECT_EQ(installed, named) << "resources/UsedIcons.txt lists exactly the icons the sources name";
    }
}

}  // namespace
}  // namespace lumetto
