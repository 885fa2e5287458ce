/*
 * Finds the running executable, judges whether it can be replaced, writes a new one over it and
 * starts it in place of this process. The judgement only looks at the file system and changes
 * nothing. replaceProgram does not repeat it, so the caller has to ask first.
 */
#include "platform/updater/ProgramInstall.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace lumetto::updater {

namespace {

// Folders that belong to the system's package manager: a program there is updated by packages, never by itself.
constexpr std::array<std::string_view, 6> systemPrefixes{"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/opt/"};

}  // namespace

std::filesystem::path runningProgram() {
    std::error_code ec;
    // Linux adds " (deleted)" to this link's text once the file has been renamed over, so the path
    // must be read before a replacement.
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
}

std::optional<std::string> whyProgramCannotBeReplaced(const std::filesystem::path& program) {
    if (program.empty() || !program.is_absolute()) return "the program's own path is unknown";
    std::error_code ec;
    // Links are resolved first, so a link in a home folder that points to /usr/bin/lumetto is
    // judged as lying in /usr/.
    const auto real = std::filesystem::weakly_canonical(program, ec);
    const std::string text = (ec ? program : real).string();
    for (auto prefix : systemPrefixes) {
        if (text.starts_with(prefix))
            return "the program lies in the system folder " + std::string(prefix) + " (update it with the package manager)";
    }
    if (!std::filesystem::is_regular_file(real, ec)) return "the program " + text + " is not a regular file";
    const auto folder = real.parent_path();
    struct statvfs volume {};
    // A failed query is no refusal here; the access test further down still decides.
    if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY))
        return "the folder " + folder.string() + " is on a read-only file system";
    // A folder without any write permission was made read-only on purpose, even where root could still write.
    struct stat info {};
    // 0222 covers the write bits of owner, group and others: mode 0555 leaves 0 and is refused,
    // 0755 leaves 0200 and passes on.
    if (::stat(folder.c_str(), &info) == 0 && (info.st_mode & 0222) == 0)
        return "the folder " + folder.string() + " is read-only";
    // The rename needs write access to the folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + folder.string() + " cannot be written: " + std::strerror(errno);
    return std::nullopt;
}

void replaceProgram(const std::filesystem::path& program, std::string_view bytes) {
    const auto folder = program.parent_path();
    const std::string leftover = "." + program.filename().string() + ".tmp-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().starts_with(leftover)) std::filesystem::remove(entry.path(), ec);
    }
    files::writeAtomically(program, bytes, 0755);
}

void Relaunch::execIfRequested(const std::vector<std::string>& arguments) const {
    if (!program_) return;
    std::vector<std::string> copies = arguments;
    if (copies.empty()) copies.push_back(program_->string());
    std::vector<char*> argv;
    // The pointers reach into the strings of copies, so that vector must not grow or go away
    // before execv.
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program_->c_str(), argv.data());
    logLine("Could not relaunch " + program_->string() + ": " + std::strerror(errno));
}

}  // namespace lumetto::updater
