// The platform's base services: atomic files, bounded reads, base64, UTF-8, the manual queue, defaults.
#include "platform/base/Guarded.h"
#include "platform/base/Base64.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/Paths.h"
#include "platform/base/Sha256.h"
#include "platform/base/Utf8.h"
#include "support/FileSizeLimit.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumetto;

namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to be compared with fixed
    // lists. Names starting with a dot are included, which is what exposes forgotten temporaries.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaries) {
    TempDir dir;
    auto file = dir.path() / "sub" / "a.json";
    // The folder "sub" does not exist yet; the write has to create it.
    files::writeAtomically(file, std::string_view("one"));
    files::writeAtomically(file, std::string_view("two"));
    auto read = files::readBounded(file, 100);
    ASSERT_EQ(read.status, files::ReadStatus::ok);
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "two");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path() / "sub")) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Files, BoundedReadRefusesLargeAndReportsMissing) {
    TempDir dir;
    files::writeAtomically(dir.path() / "big", std::string(101, 'x'));
    EXPECT_EQ(files::readBounded(dir.path() / "big", 100).status, files::ReadStatus::tooLarge);
    // The limit is inclusive: 101 bytes are refused at 100 and accepted at 101.
    EXPECT_EQ(files::readBounded(dir.path() / "big", 101).status, files::ReadStatus::ok);
    EXPECT_EQ(files::readBounded(dir.path() / "none", 100).status, files::ReadStatus::missing);
    // A folder is there but can't be read as a file, so it counts as failed and not as missing.
    EXPECT_EQ(files::readBounded(dir.path(), 100).status, files::ReadStatus::failed);
    // A named pipe would block a plain open until some writer came.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(files::readBounded(dir.path() / "pipe", 100).status, files::ReadStatus::failed);
}

TEST(Files, AtomicWriteGoesThroughASymbolicLink) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "dotfiles");
    files::writeAtomically(dir.path() / "dotfiles" / "defaults.json", std::string_view("old"));
    // The link's text is relative and resolves against the folder that holds the link, not the
    // working directory. A plain rename onto the link's name would replace the link and leave the
    // old content in dotfiles.
    std::filesystem::create_symlink("dotfiles/defaults.json", dir.path() / "defaults.json");
    files::writeAtomically(dir.path() / "defaults.json", std::string_view("new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "defaults.json")) << "the link stays a link";
    EXPECT_EQ(contents(dir.path() / "dotfiles" / "defaults.json"), "new");
    // The target's folder is the one to look in here, as a temporary made next to the real file
    // would be left there.
    EXPECT_EQ(namesIn(dir.path() / "dotfiles"), std::vector<std::string>{"defaults.json"});
    // A link to anything but a file is never written through: the thing it names stays what it was.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("pipe", dir.path() / "piped.json");
    EXPECT_THROW(files::writeAtomically(dir.path() / "piped.json", std::string_view("x")), files::FileError);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "pipe"));
    // A dangling link creates the file it names.
    std::filesystem::create_symlink("dotfiles/later.json", dir.path() / "later.json");
    // The target does not exist, so the link has to be followed by its text; the file must appear
    // under dotfiles and not in place of the link.
    files::writeAtomically(dir.path() / "later.json", std::string_view("x"));
    EXPECT_EQ(contents(dir.path() / "dotfiles" / "later.json"), "x");
}

TEST(Files, AFailedWriteKeepsTheOldContentAndLeavesNoTemporary) {
    TempDir dir;
    auto file = dir.path() / "save.json";
    files::writeAtomically(file, std::string_view("old"));
    {
        // A file size limit makes write(2) fail part way, as a full disk does.
        FileSizeLimit limit(16);
        // Only this write runs under the limit: 100 bytes against 16. The old file must survive
        // because the new content takes its name only once it is complete.
        EXPECT_THROW(files::writeAtomically(file, std::string(100, 'x')), files::FileError);
    }
    EXPECT_EQ(contents(file), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"save.json"});
}

TEST(Files, AtomicCopyReplacesTheTargetByteForByte) {
    TempDir dir;
    // Larger than one read, with every byte value.
    std::string bytes(300 * 1024 + 7, '\0');
    // Since 7 shares no factor with 256, each run of 256 bytes holds every value once: 0, 7, 14
    // and so on, with index 37 giving 259 % 256 = 3. The odd 7 bytes in the length make the last
    // block a short one.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
    files::writeAtomically(dir.path() / "from", std::string_view(bytes));
    files::writeAtomically(dir.path() / "to", std::string_view("old"));
    files::copyAtomically(dir.path() / "from", dir.path() / "to");
    EXPECT_EQ(contents(dir.path() / "to"), bytes);
    EXPECT_EQ(contents(dir.path() / "from"), bytes);

    // A missing source leaves the target as it was and no temporary behind.
    EXPECT_THROW(files::copyAtomically(dir.path() / "none", dir.path() / "to"), files::FileError);
    // A folder as the source has to fail like a missing one, before the target is touched.
    EXPECT_THROW(files::copyAtomically(dir.path(), dir.path() / "to"), files::FileError);
    EXPECT_EQ(contents(dir.path() / "to"), bytes);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"from", "to"}));
}

TEST(Files, ALinkOntoANameOfTheSameFileChangesNothingAndLeavesNoTemporary) {
    TempDir dir;
    files::writeAtomically(dir.path() / "snake.json", std::string_view("game"));
    // What a crash between the link and the next replacement leaves: one file under both names.
    ASSERT_EQ(::link((dir.path() / "snake.json").c_str(), (dir.path() / "snake.previous.json").c_str()), 0);
    // rename(2) reports success and does nothing when both names already belong to one file, so a
    // temporary link renamed onto the previous copy would stay in the folder unless it is removed
    // separately.
    EXPECT_TRUE(files::linkAtomically(dir.path() / "snake.json", dir.path() / "snake.previous.json"));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"snake.json", "snake.previous.json"}));
    EXPECT_EQ(contents(dir.path() / "snake.previous.json"), "game");
}

// Each folder a write creates is synced into its parent once; a folder that already exists is not synced again.
TEST(Files, NewFoldersAreSyncedIntoTheirParentsOnce) {
    // Static, so that the watcher can reach it without capturing anything. It is cleared at once
    // because it outlives the test and would carry entries into a repeated run.
    static std::vector<std::filesystem::path> synced;
    synced.clear();
    files::watchFolderSyncs([](const std::filesystem::path& folder) { synced.push_back(folder); });
    TempDir dir;
    const auto data = dir.path() / "data";
    // Made with the standard library, so this folder's own creation is not recorded and the
    // expected list starts with it as a parent.
    std::filesystem::create_directories(data);
    files::writeAtomically(data / "Lumetto" / "SavedGames" / "snake.json", std::string_view("one"));
    // Lumetto is a new entry in data, SavedGames a new entry in Lumetto, and the save a new entry
    // in SavedGames. A new name is sure to survive a crash only after the folder holding it is
    // synced.
    const std::vector<std::filesystem::path> first{data, data / "Lumetto", data / "Lumetto" / "SavedGames"};
    EXPECT_EQ(synced, first) << "each new folder's parent, then the written file's folder";
    synced.clear();
    files::writeAtomically(data / "Lumetto" / "SavedGames" / "pong.json", std::string_view("two"));
    // The folder exists already, so this call must add nothing to the list; the one entry expected
    // below comes from writing pong.json.
    files::createFolders(data / "Lumetto");
    EXPECT_EQ(synced, std::vector<std::filesystem::path>{data / "Lumetto" / "SavedGames"});
    // The watcher is process-wide, and later tests would go on filling the list.
    files::watchFolderSyncs(nullptr);
    // A plain file where a folder should be is an error, with nothing made past it.
    files::writeAtomically(data / "plain", std::string_view("x"));
    // The path runs through a file, so no folder can be made below it.
    EXPECT_THROW(files::createFolders(data / "plain" / "sub"), files::FileError);
}

TEST(Base64, RoundTripsAndRefusesMalformedText) {
    base64::Bytes data{0xfb, 0xff, 0x01};
    // The bits of fb ff 01 split into the sixes 62, 63, 60 and 1, which are +, /, 8 and B. The
    // first two are the characters that the URL alphabet replaces with - and _.
    EXPECT_EQ(base64::encode(data), "+/8B");
    EXPECT_EQ(base64::encodeUrl(data), "-_8B");
    EXPECT_EQ(base64::encodeUrl(base64::Bytes{1}), "AQ");
    EXPECT_EQ(base64::decode("AQ=="), base64::Bytes{1});
    EXPECT_EQ(base64::decodeUrl("AQ"), base64::Bytes{1});
    // "AR==" would give the same byte as "AQ==" but has a leftover bit set; refusing it keeps one
    // text per value. "AQ" and "AQ=" lack padding, and a single character carries 6 bits, too few
    // for a byte.
    for (const char* bad : {"AQ", "AQ=", "AR==", "A===", "+/8 "}) EXPECT_FALSE(base64::decode(bad)) << bad;
    // The URL form is just as strict the other way: padding, the standard alphabet, leftover bits
    // and a lone character are all refused.
    for (const char* bad : {"AQ==", "+/8B", "AR", "A"}) EXPECT_FALSE(base64::decodeUrl(bad)) << bad;
}

TEST(Sha256, MatchesTheStandardsTestVectors) {
    const auto hex = [](const Sha256Digest& digest) {
        std::string text;
        // The high half of each byte comes first, so 0xba becomes "ba".
        for (std::uint8_t byte : digest) text += std::string(1, "0123456789abcdef"[byte >> 4]) + "0123456789abcdef"[byte & 15];
        return text;
    };
    // The lengths cover the padding's edges. 56 bytes plus the marker byte and the 8-byte length
    // make 65, one more than a block, so the padding spills into a second. A million bytes fill
    // exactly 15,625 blocks, which leaves the padding a block of its own.
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The length names the failing row, as printing a million characters would bury the result.
    for (const auto& c : cases) EXPECT_EQ(hex(sha256(c.message.data(), c.message.size())), c.digest) << c.message.size();
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The accepted row holds sequences of two, three and four bytes. The refused ones include a
    // sequence cut short, a continuation byte with no lead, and 0xFF, which UTF-8 never uses. The
    // last row passes its length because the literal would otherwise end at the NUL; NUL is
    // refused although it is well-formed UTF-8.
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE", true},
        {"\xC3", false},
        {"\xC0\xAF", false},          // overlong "/"
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\x80", false},
        {"\xFF", false},
        {std::string("a\0b", 3), false},
    };
    // The bytes are printed escaped, since a failing row may not be printable text.
    for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(ManualQueue, RunsDueTasksInOrderAndHonoursCancel) {
    ManualClock clock;
    ManualQueue queue(clock);
    std::string log;
    queue.postAfter(1.0, [&] { log += "late "; });
    auto cancelled = queue.post([&] { log += "never "; });
    // A task posted by a running task is due at once and must run in the same drain, not wait for
    // the next one.
    queue.post([&] {
        log += "first ";
        queue.post([&] { log += "nested "; });
    });
    queue.cancel(cancelled);
    // Two tasks ran, "first" and "nested"; the cancelled one is not counted, and "late" is not due
    // until the clock is moved by hand.
    EXPECT_EQ(queue.drain(), 2);
    EXPECT_EQ(log, "first nested ");
    clock.advance(1.0);
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_EQ(log, "first nested late ");
}

TEST(Defaults, TypedValuesSurviveReopen) {
    TempDir dir;
    auto file = dir.path() / "defaults.json";
    {
        // The block ends this object before the file is opened again, so the values below can only
        // come from the disk.
        Defaults d(file);
        d.setBool("quietMode", true);
        d.setInteger("bestScore.snake", 42);
        d.setString("display", "external");
        d.setStringArray("favoriteGames", {"snake", "pong"});
        d.setData("blob", {0, 1, 2});
    }
    Defaults d(file);
    EXPECT_EQ(d.boolValue("quietMode"), true);
    EXPECT_EQ(d.integerValue("bestScore.snake"), 42);
    EXPECT_EQ(d.stringValue("display"), "external");
    EXPECT_EQ(d.stringArray("favoriteGames"), (std::vector<std::string>{"snake", "pong"}));
    EXPECT_EQ(d.dataValue("blob"), (Defaults::Bytes{0, 1, 2}));
    EXPECT_FALSE(d.boolValue("display"));  // wrong type reads as missing
    EXPECT_FALSE(d.stringValue("missing"));
}

TEST(Defaults, IntegersOutsideTheSignedRangeReadAsMissing) {
    TempDir dir;
    auto file = dir.path() / "defaults.json";
    files::writeAtomically(file, std::string_view(R"({"max": 9223372036854775807, "huge": 18446744073709551615,
                                                      "whole": 3.0, "fraction": 2.5, "negative": -4})"));
    Defaults d(file);
    EXPECT_EQ(d.integerValue("max"), std::numeric_limits<std::int64_t>::max());
    // The value is 2^64 - 1, beyond the signed maximum of 2^63 - 1 that the row before still
    // reaches.
    EXPECT_FALSE(d.integerValue("huge")) << "it would wrap to -1";
    // A number written with a decimal point still counts as an integer if it has no fraction; 2.5
    // is reported missing and not cut to 2.
    EXPECT_EQ(d.integerValue("whole"), 3);
    EXPECT_FALSE(d.integerValue("fraction"));
    EXPECT_EQ(d.integerValue("negative"), -4);
    // As a double the value is still readable; it rounds to 2^64, and so does the literal it is
    // compared with.
    EXPECT_EQ(d.doubleValue("huge"), 18446744073709551615.0);
}

TEST(Defaults, DamagedFileGivesDefaultsAndIsKeptAside) {
    TempDir dir;
    auto file = dir.path() / "defaults.json";
    files::writeAtomically(file, std::string_view("{\"quietMode\": tru"));
    Defaults d(file);
    EXPECT_FALSE(d.contains("quietMode"));
    bool keptAside = false;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        // The rest of the name depends on the time, so only its start can be matched.
        if (e.path().filename().string().starts_with("defaults.json.damaged-")) {
            std::ifstream in(e.path());
            std::string content((std::istreambuf_iterator<char>(in)), {});
            keptAside = content == "{\"quietMode\": tru";
        }
    }
    EXPECT_TRUE(keptAside);
    d.setBool("quietMode", false);
    // The first object is still alive here, so the new value must have been written by the setter
    // itself and not on destruction.
    EXPECT_EQ(Defaults(file).boolValue("quietMode"), false);
}

TEST(Defaults, FilesThatAreNotAnObjectAreKeptAsideWithoutReplacingEarlierCopies) {
    TempDir dir;
    auto file = dir.path() / "defaults.json";
    // Valid JSON of the wrong shape, then a damaged file within the same second.
    for (const char* text : {"[true, 1]", "{\"a\": "}) {
        files::writeAtomically(file, std::string_view(text));
        Defaults d(file);
        EXPECT_FALSE(d.contains("a"));
    }
    std::vector<std::string> kept;
    for (const auto& name : namesIn(dir.path()))
        if (name.starts_with("defaults.json.damaged-")) kept.push_back(contents(dir.path() / name));
    // Sorting by content makes the check independent of which name each copy received.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"[true, 1]", "{\"a\": "}));
    // The damaged file is moved, not copied, and opening the defaults does not write a new one
    // until something is set.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(Defaults, AFailedWriteKeepsTheValueAndTheNextWriteRetries) {
    TempDir dir;
    // A plain file where the folder should be makes every write fail until it is gone.
    files::writeAtomically(dir.path() / "config", std::string_view("not a folder"));
    auto file = dir.path() / "config" / "defaults.json";
    Defaults d(file);
    d.setInteger("bestScore.snake", 7);
    // A setter does not throw when the disk fails; the error text is the only sign of it.
    EXPECT_FALSE(d.lastWriteError().empty());
    EXPECT_EQ(d.integerValue("bestScore.snake"), 7) << "the value stays in memory";
    std::filesystem::remove(dir.path() / "config");
    // Setting another key writes the whole set of values, so the score that failed earlier goes to
    // disk along with it.
    d.setBool("quietMode", true);
    EXPECT_TRUE(d.lastWriteError().empty());
    Defaults reopened(file);
    EXPECT_EQ(reopened.integerValue("bestScore.snake"), 7);
    EXPECT_EQ(reopened.boolValue("quietMode"), true);
}

TEST(Defaults, AStringWithInvalidUtf8DoesNotStopLaterWrites) {
    TempDir dir;
    auto file = dir.path() / "defaults.json";
    Defaults d(file);
    // The byte 0xE9 announces a three-byte sequence that never follows. It must be replaced on
    // writing, here by U+FFFD (EF BF BD), or this one value would block saving every other key.
    d.setString("name", "caf\xE9");
    d.setBool("quietMode", true);
    EXPECT_TRUE(d.lastWriteError().empty()) << d.lastWriteError();
    Defaults reopened(file);
    EXPECT_EQ(reopened.boolValue("quietMode"), true);
    EXPECT_EQ(reopened.stringValue("name"), "caf\xEF\xBF\xBD");
}

TEST(Defaults, AFileNestedDeeperThanFlatValuesIsDamageAndIsKeptAside) {
    struct Case {
        const char* name;
        std::string text;
        bool damaged;
    };
    // Well-formed JSON apart from its depth, which could exhaust the stack of a reader that
    // recurses for each level.
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The second row has nine levels, the object and eight arrays, and is already damage. The last
    // has three, an object in an object with an array inside, and must be accepted, so values need
    // not be strictly flat.
    const std::vector<Case> cases{
        {"nested 100,000 deep", deep, true},
        {"nested nine deep", "{\"a\":[[[[[[[[1]]]]]]]]}", true},
        {"a list of names", R"({"favoriteGames": ["snake", "pong"], "quietMode": true})", false},
        {"a shallow object value", R"({"window": {"frame": [1, 2, 3, 4]}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto file = dir.path() / "defaults.json";
        files::writeAtomically(file, c.text);
        Defaults d(file);
        EXPECT_EQ(std::filesystem::exists(file), !c.damaged);
        // Holds for every row: the damaged files are dropped as a whole, and the sound ones have
        // no such key.
        EXPECT_EQ(d.contains("a"), false);
        if (!c.damaged) continue;
        auto names = namesIn(dir.path());
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with("defaults.json.damaged-"));
        EXPECT_EQ(contents(dir.path() / names[0]), c.text);
        d.setBool("quietMode", true);
        // With the damaged file out of the way, a new one can be written under the usual name.
        EXPECT_EQ(Defaults(file).boolValue("quietMode"), true);
    }
}

TEST(Defaults, ADamagedFileIsKeptAsideUnderTheUtcStampTheSavesUse) {
    // The half second is dropped from the stamp.
    ManualClock clock(1000.0, Date::fromUnix(1778307200.5));  // 2026-05-09 06:13:20.5 UTC
    Clock::setShared(&clock);
    TempDir dir;
    auto file = dir.path() / "defaults.json";
    for (const char* text : {"{", "[1]"}) {
        files::writeAtomically(file, std::string_view(text));
        Defaults d(file);
    }
    // The clock is a local object, so the shared pointer to it has to be cleared before it goes
    // out of scope.
    Clock::setShared(nullptr);
    // The clock stands still, so both files get the same stamp: the first takes the plain name and
    // the second adds -1.
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"defaults.json.damaged-20260509T061320Z",
                                        "defaults.json.damaged-20260509T061320Z-1"}));
    EXPECT_EQ(contents(dir.path() / "defaults.json.damaged-20260509T061320Z"), "{");
}

// Unlike damaged text, content that can't be read may be perfectly good. Moving it aside or
// replacing it could lose the player's settings, so changes are held in memory only.
TEST(Defaults, AFileThatCannotBeReadIsLeftInPlaceAndNotWrittenOver) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool needsUnprivileged;
    };
    const std::vector<Case> cases{
        {"a folder at the file's name", [](const auto& file) { std::filesystem::create_directories(file / "x"); },
         false},
        {"no permission to read",
         [](const auto& file) {
             // Mode 0200 denies reading but not writing, so the file's own permissions would not
             // stop an overwrite; the defaults must hold back by themselves.
             files::writeAtomically(file, std::string_view(R"({"quietMode": true})"));
             ::chmod(file.c_str(), 0200);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUnprivileged && ::geteuid() == 0) continue;  // root reads every file
        TempDir dir;
        auto file = dir.path() / "defaults.json";
        c.make(file);
        // Taken after the case is set up, so anything added or renamed later shows up as a
        // difference.
        const auto before = namesIn(dir.path());
        StderrCapture log;
        Defaults d(file);
        EXPECT_FALSE(d.contains("quietMode"));
        d.setBool("soundsEnabled", false);
        EXPECT_EQ(d.boolValue("soundsEnabled"), false) << "the change holds for this run";
        // The skipped write is reported as an error, so a caller can tell that the change will not
        // outlast this run.
        EXPECT_FALSE(d.lastWriteError().empty());
        EXPECT_EQ(namesIn(dir.path()), before) << "nothing kept aside, nothing written";
        // Once for both steps: the refused write after the failed read must not repeat the line.
        EXPECT_EQ(log.count("Could not read defaults " + file.string()), 1) << log.text();
        EXPECT_NE(log.text().find("leaving the file as it is"), std::string::npos) << log.text();
        ::chmod(file.c_str(), 0600);
        // Only the permission case leaves a regular file, and the chmod above makes it readable
        // again for this check.
        if (std::filesystem::is_regular_file(file)) {
            EXPECT_EQ(contents(file), R"({"quietMode": true})");
        }
    }
}

TEST(Files, StaleTemporariesOfEndedWritersAreRemovedAndNothingElse) {
    TempDir dir;
    // A process that has ended: its pid names no process now.
    pid_t child = ::fork();
    // _exit ends the child without running the test program's exit handlers or flushing output
    // buffers copied by the fork.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for by now; until then, even an ended process still occupies its
    // pid.
    const auto dead = std::to_string(child);
    const auto self = std::to_string(::getpid());
    // The name to match is a dot, the file's name, ".tmp-", the writer's pid, a hyphen and digits.
    // The kept names each miss one condition: a live writer, no leading dot, a letter for the
    // digits, or no last part at all.
    const std::vector<std::string> removed{".defaults.json.tmp-" + dead + "-123", ".snake.json.tmp-" + dead + "-9"};
    const std::vector<std::string> kept{
        ".snake.json.tmp-" + self + "-5",  // this run's write in progress
        ".pong.json.tmp-1-5",              // a running process
        "snake.json.tmp-" + dead + "-1",   // not our name
        ".snake.json.tmp-" + dead + "-x",
        ".snake.json.tmp-" + dead,
        "snake.json",
    };
    for (const auto& name : removed) files::writeAtomically(dir.path() / name, std::string_view("cut off"));
    for (const auto& name : kept) files::writeAtomically(dir.path() / name, std::string_view("kept"));
    // The name fits and the writer is gone, but it is a folder, and only files are removed.
    std::filesystem::create_directories(dir.path() / (".folder.tmp-" + dead + "-1"));
    files::removeStaleTemporaries(dir.path());
    auto expected = kept;
    expected.push_back(".folder.tmp-" + dead + "-1");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);

    // Opening the defaults clears its folder too.
    files::writeAtomically(dir.path() / removed[0], std::string_view("cut off"));
    // There is no defaults.json to read and opening creates none, so the same list is expected
    // again.
    Defaults d(dir.path() / "defaults.json");
    EXPECT_EQ(namesIn(dir.path()), expected);
}

TEST(Files, KeptAsideStampsAreUtcSeconds) {
    // Fractions are cut, not rounded, so .999 stays in second 20. The third row is a leap day in a
    // century year, and a time before 1970 is held at the epoch.
    const std::vector<std::pair<double, std::string>> cases{
        {0.0, "19700101T000000Z"},
        {1778307200.999, "20260509T061320Z"},
        {951782400.0, "20000229T000000Z"},
        {-5.0, "19700101T000000Z"},
    };
    for (const auto& [unix, stamp] : cases) EXPECT_EQ(files::keptAsideStamp(Date::fromUnix(unix)), stamp) << unix;
}

TEST(Log, LinesReachStderrWhenItIsATerminalAndOnlyThen) {
    // A pseudoterminal gives the test a real terminal to write to: the log goes in at one end and
    // is read back from the master. O_NOCTTY keeps it from becoming the controlling terminal of
    // the test run.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    {
        StderrCapture notATerminal(false);
        logLine("to a file");
        EXPECT_EQ(notATerminal.text(), "");

        // Stderr on the terminal, while the capture holds the original.
        std::fflush(stderr);
        // The capture's descriptor is saved so that it can be put back before the capture ends.
        // Each switch follows a flush, as buffered text would otherwise come out at the new
        // target.
        int kept = ::dup(STDERR_FILENO);
        ::dup2(terminal, STDERR_FILENO);
        logLine("to a terminal");
        std::fflush(stderr);
        ::dup2(kept, STDERR_FILENO);
        ::close(kept);
    }
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[256];
    // The master was made non-blocking just before, so a line that never arrived fails the check
    // below and does not hang the test.
    ssize_t n = ::read(master, buffer, sizeof buffer);
    ::close(terminal);
    ::close(master);
    ASSERT_GT(n, 0);
    // The text is searched, not compared whole, because more may surround it and a terminal
    // usually turns the newline into two characters. The read adds no terminating NUL, so the
    // length is passed.
    EXPECT_NE(std::string(buffer, static_cast<std::size_t>(n)).find("lumetto: to a terminal"), std::string::npos);
}

TEST(Paths, XdgFoldersFollowTheRulesForUnsetEmptyAndRelativeValues) {
    // Saved and restored around the test: TestMain points both at private folders.
    const std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string data = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/tester", 1);
    struct Case {
        const char* value;  // null: unset
        const char* expectedConfig;
    };
    // Only an absolute path is taken as given. Unset, empty and relative values all fall back to
    // .config under HOME, which is fixed above so that the result does not depend on who runs the
    // test.
    const Case cases[] = {
        {"/xdg/config", "/xdg/config"},
        {nullptr, "/home/tester/.config"},
        {"", "/home/tester/.config"},
        {"relative/config", "/home/tester/.config"},
    };
    for (const auto& c : cases) {
        if (c.value) ::setenv("XDG_CONFIG_HOME", c.value, 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        // The null row needs a text of its own, since a null pointer must not be streamed as a
        // string.
        EXPECT_EQ(paths::configHome(), std::filesystem::path(c.expectedConfig)) << (c.value ? c.value : "unset");
    }
    ::setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    ::setenv("XDG_DATA_HOME", "data", 1);
    EXPECT_EQ(paths::defaultsFile(), std::filesystem::path("/xdg/config/lumetto/defaults.json"));
    // XDG_DATA_HOME is relative here and therefore ignored. The folder name is capitalised under
    // data but lower case under config, and on a case-sensitive file system the two are not
    // interchangeable.
    EXPECT_EQ(paths::applicationSupport(), std::filesystem::path("/home/tester/.local/share/Lumetto"));

    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
}

// A callback that throws at the edge of the event loop gives its empty result and lets the caller go on.
TEST(Guarded, AnExceptionEndsAtTheEdgeWithAnEmptyResult) {
    EXPECT_EQ(lumetto::guarded("test", [] { return 7; }), 7);
    // The result type is int, so its empty value is 0.
    EXPECT_EQ(lumetto::guarded("test", []() -> int { throw std::runtime_error("boom"); }), 0);
    bool ranAfter = false;
    // An int is not derived from std::exception, so a handler for that type alone would let it
    // through. With no value to return, going on to the next line is the whole result.
    lumetto::guarded("test", [] { throw 42; });
    ranAfter = true;
    EXPECT_TRUE(ranAfter);
}
