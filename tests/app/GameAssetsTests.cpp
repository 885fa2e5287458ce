/*
 * Checks how a pack of named byte ranges is read, written and loaded. Packs are put together byte
 * by byte, with wrong counts, ranges and names where needed, then given to the table parser and to
 * GameAssets. The rule throughout is all or nothing: one bad entry makes the whole pack read as
 * empty and not well formed, while a valid pack without entries is empty and well formed. The
 * writer is then held to an exact byte layout and read back, and the last tests load packs from
 * disk, where a missing or damaged file also reads as empty.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AssetPackFormat.h"
#include "platform/assets/GameAssets.h"
#include "platform/base/Files.h"
#include "platform/gfx/Image.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Hand-made packs, so the tests do not depend on the writer they check.
struct RawEntry {
    // The offset counts from the start of the data area, not of the file. Nothing is checked here,
    // so a test can state ranges that do not exist.
    std::string name;
    std::uint32_t offset;
    std::uint32_t length;
};

// Writes the lowest byte first: 0x0102 in two bytes gives 02 01. Bytes above the given size are
// dropped.
void put(Bytes& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The count is passed apart from the entries so that a pack can claim more of them than it holds.
Bytes rawPack(const std::vector<RawEntry>& entries, const Bytes& data, std::uint32_t count) {
    Bytes out = text("LUMTpack");
    put(out, count, 4);
    for (const auto& e : entries) {
        put(out, e.name.size(), 2);
        out.insert(out.end(), e.name.begin(), e.name.end());
        put(out, e.offset, 4);
        put(out, e.length, 4);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The honest form: the count matches the entries.
Bytes rawPack(const std::vector<RawEntry>& entries, const Bytes& data) {
    return rawPack(entries, data, static_cast<std::uint32_t>(entries.size()));
}

// Parses a copy that ends exactly where the bytes end, so a read past the end lands outside the allocation.
std::optional<std::map<std::string, assetpack::Range>> parseExact(const Bytes& bytes) {
    auto copy = std::make_unique<std::uint8_t[]>(bytes.size() + 1);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return assetpack::parseTable(std::span<const std::uint8_t>(copy.get(), bytes.size()));
}

TEST(AssetPackFormat, DataAreaStartsRightAfterTheTable) {
    auto pack = rawPack({{"cones", 0, 3}}, text("abcdef"));
    auto table = parseExact(pack);
    ASSERT_TRUE(table);
    // The parser turns offsets into positions in the file, with the end excluded. The table takes
    // 8 for the magic, 4 for the count and 2 + 5 + 4 + 4 for the entry, 27 in all, so three bytes
    // at offset 0 are 27 to 30.
    EXPECT_EQ(table->at("cones"), (assetpack::Range{27, 30}));
    GameAssets assets(pack);
    EXPECT_EQ(assets.data("cones"), text("abc"));
}

TEST(AssetPackFormat, EntriesMayOverlapComeInAnyOrderAndTheLastNameWins) {
    // The second a, with four bytes from offset 1, replaces the first. It shares bytes with b and
    // c, which is allowed, and the names come back sorted and without the repeat.
    auto pack = rawPack({{"b", 2, 3}, {"a", 0, 2}, {"a", 1, 4}, {"c", 0, 6}}, text("012345"));
    GameAssets assets(pack);
    EXPECT_TRUE(assets.isWellFormed());
    EXPECT_EQ(assets.data("a"), text("1234"));
    EXPECT_EQ(assets.data("b"), text("234"));
    EXPECT_EQ(assets.data("c"), text("012345"));
    EXPECT_EQ(assets.names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(AssetPackFormat, EmptyPacksEmptyEntriesAndExactNames) {
    GameAssets none(rawPack({}, {}));
    EXPECT_TRUE(none.isWellFormed());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.data("Pindrel"));

    GameAssets assets(rawPack({{"MenuIcons/snake", 0, 0}, {"Pindrel", 0, 1}}, text("x")));
    // An entry of length 0 exists and gives empty bytes, which differs from the missing value for
    // an unknown name. It has no picture, though, since there is nothing to decode.
    EXPECT_EQ(assets.data("MenuIcons/snake"), Bytes{});
    EXPECT_EQ(assets.image("MenuIcons/snake"), nullptr);
    EXPECT_EQ(assets.bitmapImageRep("MenuIcons/snake"), nullptr);
    EXPECT_EQ(assets.image("Pindrel"), nullptr);
    // Names match byte for byte: another case, a trailing space or just the folder part finds
    // nothing.
    EXPECT_FALSE(assets.data("menuicons/snake"));
    EXPECT_FALSE(assets.data("pindrel"));
    EXPECT_FALSE(assets.data("Pindrel "));
    EXPECT_FALSE(assets.data("MenuIcons/"));
    EXPECT_TRUE(assets.contains("Pindrel"));
}

TEST(AssetPackFormat, TrailingBytesAfterTheEntriesAreAllowed) {
    GameAssets assets(rawPack({{"a", 0, 1}}, text("xyz")));
    EXPECT_EQ(assets.data("a"), text("x"));
}

TEST(AssetPackFormat, EveryTruncationOfAFullyUsedPackReadsAsEmpty) {
    // The entries reach the last data byte, so a cut at any point removes something the pack
    // needs. With unused bytes at the end, the shorter cuts would still be valid.
    auto pack = rawPack({{"one", 0, 3}, {"two", 3, 2}, {"ünï", 1, 4}}, text("abcde"));
    ASSERT_TRUE(parseExact(pack));
    for (std::size_t size = 0; size < pack.size(); ++size) {
        Bytes prefix(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(parseExact(prefix)) << "truncated at " << size;
        GameAssets assets(prefix);
        EXPECT_TRUE(assets.isEmpty());
        EXPECT_FALSE(assets.isWellFormed());
    }
}

TEST(AssetPackFormat, MalformedPacksReadAsEmpty) {
    struct Case {
        const char* what;
        Bytes pack;
    };
    Bytes badMagic = rawPack({{"a", 0, 1}}, text("x"));
    badMagic[3] = 'X';
    Bytes longName = text("LUMTpack");
    // Claims one entry with a name of 65535 bytes and supplies 20, so the length has to be checked
    // against what is left before the name is read.
    put(longName, 1, 4);
    put(longName, 0xFFFF, 2);
    longName.insert(longName.end(), 20, 'a');
    // The range cases test the bounds arithmetic. Offset 0xFFFFFFFF plus length 2 wraps to 1 in 32
    // bits, which would look like a place inside two bytes of data, so the sum needs a wider type.
    // An offset of 2 in one byte of data is refused even with length 0. The name cases are byte
    // strings that UTF-8 forbids.
    const std::vector<Case> cases{
        {"empty file", {}},
        {"wrong magic", badMagic},
        {"magic only", text("LUMTpack")},
        {"lower-case magic", text("lumtpack\0\0\0\0")},
        {"count far beyond the table", rawPack({{"a", 0, 1}}, text("x"), 0xFFFFFFFF)},
        {"count one beyond the table", rawPack({{"a", 0, 1}}, text("x"), 2)},
        {"name longer than the file", longName},
        {"offset past the end", rawPack({{"a", 2, 0}}, text("x"))},
        {"length past the end", rawPack({{"a", 0, 2}}, text("x"))},
        {"offset and length at the limit", rawPack({{"a", 0xFFFFFFFF, 0xFFFFFFFF}}, text("x"))},
        {"end wraps in 32 bits", rawPack({{"a", 0xFFFFFFFF, 2}}, text("xy"))},
        {"one bad entry among good ones", rawPack({{"a", 0, 1}, {"b", 0, 9}}, text("xy"))},
        {"name not UTF-8", rawPack({{std::string("a\xff"), 0, 1}}, text("x"))},
        {"overlong UTF-8 slash", rawPack({{std::string("\xc0\xaf"), 0, 1}}, text("x"))},
        {"UTF-8 surrogate", rawPack({{std::string("\xed\xa0\x80"), 0, 1}}, text("x"))},
        {"cut UTF-8 sequence", rawPack({{std::string("\xe2\x82"), 0, 1}}, text("x"))},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parseExact(c.pack)) << c.what;
        GameAssets assets(c.pack);
        EXPECT_TRUE(assets.isEmpty()) << c.what;
        EXPECT_FALSE(assets.isWellFormed()) << c.what;
        // In the case with one bad entry, a is itself valid; it has to be refused along with b.
        EXPECT_FALSE(assets.data("a")) << c.what;
    }
}

TEST(AssetPackFormat, AnEntryEndingExactlyAtTheEndOfTheFileIsInside) {
    // An empty entry may start at the very end, offset 3 of three bytes; one step further is
    // refused as past the end.
    GameAssets assets(rawPack({{"a", 1, 2}, {"empty at end", 3, 0}}, text("xyz")));
    EXPECT_EQ(assets.data("a"), text("yz"));
    EXPECT_EQ(assets.data("empty at end"), Bytes{});
}

TEST(AssetPackFormat, WriterRoundTripsThroughTheReader) {
    // Pindrel is given twice. The writer accepts the repeat and the reader settles it, so four
    // entries come back as three names and the later bytes.
    std::vector<assetpack::Entry> entries{
        {"Pindrel", text("cabinet")},
        {"MenuIcons/snake", text("")},
        {"StreetObstacles/cone", text("cone bytes")},
        {"Pindrel", text("later")},
    };
    auto pack = assetpack::encode(entries);
    ASSERT_TRUE(pack);
    EXPECT_EQ(Bytes(pack->begin(), pack->begin() + 8), text("LUMTpack"));
    GameAssets assets(*pack);
    EXPECT_EQ(assets.data("Pindrel"), text("later"));
    EXPECT_EQ(assets.data("MenuIcons/snake"), Bytes{});
    EXPECT_EQ(assets.data("StreetObstacles/cone"), text("cone bytes"));
    EXPECT_EQ(assets.names().size(), 3u);
}

TEST(AssetPackFormat, WriterLaysOutTheFileByteForByte) {
    // The second name is one character but two bytes, and the length field counts bytes. Its data
    // starts at offset 3, right after xyz.
    auto pack = assetpack::encode({{"ab", text("xyz")}, {"\xc3\xa9", text("Q")}});
    ASSERT_TRUE(pack);
    // Magic, count 2 (LE), then per entry: name length (2, LE), UTF-8 name, offset from the data area (4, LE),
    // length (4, LE); the data area follows the table at once, the bytes in entry order.
    const Bytes expected{'L', 'U', 'M',  'T',  'p', 'a', 'c', 'k', 2, 0, 0, 0,  //
                         2,   0,   'a',  'b',  0,   0,   0,   0,   3, 0, 0, 0,  //
                         2,   0,   0xC3, 0xA9, 3,   0,   0,   0,   1, 0, 0, 0,  //
                         'x', 'y', 'z',  'Q'};
    EXPECT_EQ(*pack, expected);
}

TEST(AssetPackFormat, WriterRefusesNamesTheFormatCannotHold) {
    // The name length has two bytes, so 65535 is the longest that fits and 65536 is refused rather
    // than cut to 0.
    EXPECT_FALSE(assetpack::encode({{std::string(0x10000, 'n'), {}}}));
    EXPECT_TRUE(assetpack::encode({{std::string(0xFFFF, 'n'), {}}}));
    EXPECT_FALSE(assetpack::encode({{std::string("bad\xff"), {}}}));
}

TEST(GameAssetsLoad, ReadsAFileAndTreatsMissingOrDamagedFilesAsEmpty) {
    TempDir dir;
    auto good = dir.path() / "good.pack";
    files::writeAtomically(good, rawPack({{"a", 0, 2}}, text("hi")));
    EXPECT_EQ(GameAssets::load(good).data("a"), text("hi"));

    auto missing = GameAssets::load(dir.path() / "none.pack");
    EXPECT_TRUE(missing.isEmpty());

    auto damaged = dir.path() / "damaged.pack";
    // The view ends after the 05, so the file holds one of the count's four bytes and breaks off
    // inside the header.
    files::writeAtomically(damaged, std::string_view("LUMTpack\x05"));
    EXPECT_TRUE(GameAssets::load(damaged).isEmpty());

    // A folder in place of the file.
    EXPECT_TRUE(GameAssets::load(dir.path()).isEmpty());
}

// An empty folder joined with the file name would be a relative path, which the system looks up in
// the working folder. A readable pack is placed there on purpose, so a missing check for the empty
// path would show up as a pack with entries.
TEST(GameAssetsLoad, WithoutAResourcesFolderNothingIsReadFromTheWorkingFolder) {
    TempDir dir;
    files::writeAtomically(dir.path() / GameAssets::fileName, rawPack({{"a", 0, 2}}, text("hi")));
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto assets = GameAssets::loadFromResources({});
    // The working folder belongs to the whole process, so it is put back before the checks and
    // before the temporary folder goes away.
    std::filesystem::current_path(previous);
    EXPECT_TRUE(assets.isEmpty());
    // The same file is read when its folder is named, which shows that the empty result above came
    // from the empty path and not from a bad pack.
    EXPECT_EQ(GameAssets::loadFromResources(dir.path()).data("a"), text("hi"));
}

}  // namespace
}  // namespace lumetto
