/*
 * Checks the path words take from compressed files to playable racks: raw DEFLATE bytes are
 * inflated to text, front-coded text is decoded to words, and a lexicon matches those words to the
 * tiles of its racks. Some cases build Sources in memory, others write resource files to a
 * temporary folder and load them. Thirty built-in racks are the fixed base: indexes 0 to 29 exist
 * even when resources are absent or damaged, and racks read from a file start at 30.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "games/arcade/SplitMix64.h"
#include "games/puzzle/wordScramble/WordLists.h"
#include "games/puzzle/wordScramble/WordScrambleLexicon.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

using Sources = WordScrambleLexicon::Sources;

// Sources whose four lists hold the given words (each list the same text) and the given racks file.
Sources sourcesWith(const std::vector<std::string>& words, std::optional<std::string> racks) {
    Sources sources;
    for (auto& list : sources.wordLists) list = words::encodeFrontCoded(words);
    // An empty string still counts as a racks file that is present; only nullopt stands for a
    // missing one.
    sources.racks = std::move(racks);
    return sources;
}

// Binary mode keeps the compressed bytes unchanged, and the stream closes on return, so the file
// is complete before a loader opens it.
void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// Word lists are front-coded and then deflated, while the racks text is deflated as it stands, one
// rack per line.
void writeResources(const std::filesystem::path& folder, const std::vector<std::string>& words, const std::string& racks) {
    for (const char* name : WordScrambleLexicon::wordListNames) {
        writeFile(folder / (std::string(name) + ".deflate"), words::deflateRaw(words::encodeFrontCoded(words)));
    }
    writeFile(folder / "racks.deflate", words::deflateRaw(racks));
}

// The leading digit says how many letters to keep from the previous word. In the first case 3E
// keeps ANT and gives ANTE, 1PE keeps the A and gives APE, and 2T keeps AP and gives APT.
TEST(WordLists, FrontCodingRebuildsEachWordFromThePreviousOne) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases{
        {"0ANT\n3E\n1PE\n2T\n", {"ANT", "ANTE", "APE", "APT"}},
        {"3CAT\n", {"CAT"}},              // the previous word starts empty
        {"0CAT\n9S\n", {"CAT", "CATS"}},  // a longer prefix keeps the whole previous word
        {"0ANT\n\n\n3S", {"ANT", "ANTS"}},
        {"0ANT\r\n3S\r\n", {"ANT\r", "ANTS\r"}},  // carriage returns stay part of the line
        {"0ANT\nXYZ\n3S\n", {"ANT", "ANTS"}},    // a line without a digit carries no word
    };
    for (const auto& c : cases) EXPECT_EQ(words::decodeFrontCoded(c.text), c.words) << c.text;

    // Neighbours here share prefixes of different lengths: ABASE keeps three letters of ABACUS,
    // ABASED keeps five of ABASE, ABBEY keeps two and ZOO none.
    const std::vector<std::string> list{"ABACUS", "ABASE", "ABASED", "ABBEY", "ZOO"};
    EXPECT_EQ(words::decodeFrontCoded(words::encodeFrontCoded(list)), list);
    // The round trip alone would also pass with shorter prefixes, so the exact text pins the
    // encoder to the longest shared one.
    EXPECT_EQ(words::encodeFrontCoded({"ANT", "ANTE", "APE"}), "0ANT\n3E\n1PE\n");
}

TEST(WordLists, SpellingUsesEachTileOnce) {
    struct Case {
        const char* word;
        const char* letters;
        bool spellable;
    };
    // Repeated letters decide the close cases: TOUT uses both T's of BUTTON, TUTTO would need a
    // third, and BONBON needs two each of B, O and N. The empty word needs no tiles, and case
    // matters.
    const std::vector<Case> cases{
        {"BUTT", "BUTTON", true}, {"TOUT", "BUTTON", true},    {"BUTTON", "BUTTON", true},
        {"TUTTO", "BUTTON", false}, {"BONBON", "BUTTON", false}, {"APPLE", "PLANET", false},
        {"PLANET", "PLANET", true}, {"", "PLANET", true},        {"ANT", "", false},
        {"planet", "PLANET", false},
    };
    for (const auto& c : cases) EXPECT_EQ(words::canSpell(c.word, c.letters), c.spellable) << c.word;
    EXPECT_EQ(words::sortedKey("PLANET"), "AELNPT");
    // Keys cover choices of three or more tiles. Six different letters give 20 + 15 + 6 + 1 = 42.
    // With BUTTON's double T, the distinct choices of three to six tiles are 14 + 11 + 5 + 1 = 31.
    EXPECT_EQ(words::subsetKeys("PLANET").size(), 42u);
    EXPECT_EQ(words::subsetKeys("BUTTON").size(), 31u);  // the two T's merge equal choices
}

TEST(WordScrambleLexicon, BuiltInRacksStandAloneAndShareTheirWords) {
    // Sources{} holds neither lists nor racks, so everything found here comes from the built-in
    // data.
    const WordScrambleLexicon lexicon(Sources{});
    EXPECT_FALSE(lexicon.isComplete());
    // A fatal check, because the lines below index racks 0 and 29.
    ASSERT_EQ(lexicon.racks().size(), 30u);
    EXPECT_EQ(lexicon.racks()[0].letters(), "PLANET");
    EXPECT_EQ(lexicon.racks()[29].letters(), "TANGLE");
    const auto& planet = lexicon.racks()[0].words();
    EXPECT_TRUE(planet.contains("PLANET"));
    EXPECT_TRUE(planet.contains("ALE"));  // a word of CASTLE's list that PLANET's tiles spell
    EXPECT_FALSE(planet.contains("APPLE"));
    for (const auto& rack : lexicon.racks()) {
        EXPECT_GE(rack.words().size(), 6u) << rack.letters();
        for (const std::string& word : rack.words()) {
            EXPECT_GE(word.size(), 3u);
            EXPECT_TRUE(words::canSpell(word, rack.letters())) << word << " from " << rack.letters();
        }
    }
}

TEST(WordScrambleLexicon, ListWordsCountWhenTheTilesSpellThem) {
    // APPLE needs a second P and NETS an S, so PLANET's tiles cannot spell them. The lower-case
    // lean has fitting letters but still must not count.
    const WordScrambleLexicon lexicon(sourcesWith({"ALP", "PLANE", "LEPTA", "APPLE", "at", "lean", "NETS"}, ""));
    const auto& planet = lexicon.racks()[0].words();
    EXPECT_TRUE(planet.contains("LEPTA"));
    EXPECT_FALSE(planet.contains("APPLE"));
    EXPECT_FALSE(planet.contains("NETS"));
    EXPECT_FALSE(planet.contains("lean"));
    // The argument is a sorted letter key, not a word: LEPTA sorts to AELPT and PLANE to AELNP.
    EXPECT_EQ(lexicon.anagramsOf("AELPT"), std::vector<std::string>{"LEPTA"});
    EXPECT_EQ(lexicon.anagramsOf("AELNP"), std::vector<std::string>{"PLANE"});
    EXPECT_TRUE(lexicon.dictionaryWords("PLANET").contains("LEPTA"));
    EXPECT_TRUE(lexicon.dictionaryWords("PLANET").contains("PLANE"));
}

TEST(WordScrambleLexicon, RacksFileKeepsNewSixCapitalRacksInFileOrder) {
    const std::string racks =
        "LEPANT\n"     // PLANET's letters: skipped
        "GROUND\n"     // kept: index 30
        "planet\n"     // lower case
        "SHORT\n"      // five letters
        "TOASTED\n"    // seven letters
        "CASTLE\r\n"   // a carriage return makes it seven characters
        "AB1DEF\n"
        "DRONGU\n"     // GROUND's letters again
        "\n"
        "BLANKS\n";    // kept: index 31
    const WordScrambleLexicon lexicon(sourcesWith({"GROUND", "BLANKS"}, racks));
    // Skipped lines do not make the lexicon incomplete; what counts is that the lists and the
    // racks file are there.
    EXPECT_TRUE(lexicon.isComplete());
    ASSERT_EQ(lexicon.racks().size(), 32u);
    EXPECT_EQ(lexicon.racks()[30].letters(), "GROUND");
    EXPECT_EQ(lexicon.racks()[31].letters(), "BLANKS");
    // A rack from the file has no built-in words of its own, so GROUND can only come from the word
    // lists.
    EXPECT_TRUE(lexicon.racks()[30].legacyWords().empty());
    EXPECT_TRUE(lexicon.racks()[30].words().contains("GROUND"));
}

TEST(WordScrambleLexicon, AMissingListLeavesOnlyTheBuiltInRacks) {
    Sources sources = sourcesWith({"GROUND", "LEPTA"}, "GROUND\n");
    // One absent list out of four is enough to keep the file's GROUND rack out, yet the words of
    // the remaining lists still extend the built-in racks, as LEPTA shows.
    sources.wordLists[2].reset();
    const WordScrambleLexicon lexicon(sources);
    EXPECT_FALSE(lexicon.isComplete());
    EXPECT_EQ(lexicon.racks().size(), 30u);
    EXPECT_TRUE(lexicon.racks()[0].words().contains("LEPTA"));
}

TEST(WordScrambleLexicon, ReadsItsResourcesFromAFolder) {
    TempDir dir;
    writeResources(dir.path(), {"GROUND", "UNDO", "DOG"}, "GROUND\n");
    const auto lexicon = WordScrambleLexicon::load(dir.path());
    EXPECT_TRUE(lexicon->isComplete());
    ASSERT_EQ(lexicon->racks().size(), 31u);
    // Compares the whole set, so a word too many fails as well as one too few.
    EXPECT_EQ(lexicon->racks()[30].words(), (WordScrambleLexicon::WordSet{"GROUND", "UNDO", "DOG"}));

    // A folder that does not exist still yields a usable lexicon, with the built-in racks alone.
    const auto none = WordScrambleLexicon::load(dir.path() / "nowhere");
    EXPECT_FALSE(none->isComplete());
    EXPECT_EQ(none->racks().size(), 30u);
}

TEST(WordScrambleLexicon, RefusesResourcesThatAreDamagedOversizedOrNotAscii) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Grows in steps of eight bytes until it first passes the limit, so the text is at most eight
    // bytes too long. Its repetition lets it deflate to a small file, which means the inflated
    // size has to be what is limited.
    std::string huge;
    while (huge.size() <= WordScrambleLexicon::maximumResourceBytes) huge += "0AAAAAA\n";
    const std::string good = words::deflateRaw("GROUND\n");
    const std::vector<Case> cases{
        {"zlib wrapper", [] {
             // A zlib stream instead of raw DEFLATE: its header is no valid block.
             std::string s = "\x78\xda" + words::deflateRaw("GROUND\n");
             return s;
         }()},
        {"truncated", good.substr(0, good.size() - 2)},
        {"trailing bytes", good + "xyz"},
        {"empty file", ""},
        {"inflates too far", words::deflateRaw(huge)},
        {"not ASCII", words::deflateRaw("GR\xc3\x96UND\n")},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeResources(dir.path(), {"GROUND"}, "GROUND\n");
        // Replaces only the racks file. The word lists stay intact, so the check on wordLists[3]
        // shows that one bad file does not discard the others.
        writeFile(dir.path() / "racks.deflate", c.bytes);
        const WordScrambleLexicon::Sources sources = WordScrambleLexicon::readSources(dir.path());
        EXPECT_FALSE(sources.racks) << c.name;
        EXPECT_TRUE(sources.wordLists[3]) << c.name;
        const WordScrambleLexicon lexicon(sources);
        EXPECT_EQ(lexicon.racks().size(), 30u) << c.name;
    }
}

// Damaged streams of every kind (cut short, bits flipped, bytes overwritten, inserted or dropped) must come back
// as text or as a refusal, never crash, hang or exceed the limit.
TEST(WordScrambleLexicon, DamagedDeflateStreamsNeverBreakTheLoader) {
    std::string text;
    // Each line is valid front coding, such as 2WORD12 for i = 12. The whole text is 28,890 bytes,
    // well below the 64 KiB limit used for the damaged streams.
    for (int i = 0; i < 3000; ++i) text += std::to_string(i % 10) + "WORD" + std::to_string(i) + "\n";
    const std::string good = words::deflateRaw(text);
    ASSERT_EQ(words::inflateRaw(reinterpret_cast<const std::uint8_t*>(good.data()), good.size(), 1 << 20).text, text);
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    SplitMix64 random(2024);
    int refused = 0, accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = good;
        // Each kind of damage gets 600 of the 3000 rounds.
        switch (round % 5) {
            case 0:
                damaged.resize(random.nextIndex(damaged.size()));
                break;
            case 1:
                // Flips one to four bits. Two flips may hit the same bit and cancel out, so an
                // accepted stream is not an error here.
                for (int k = 0; k < 1 + round % 4; ++k) damaged[random.nextIndex(damaged.size())] ^= static_cast<char>(1 << random.nextIndex(8));
                break;
            case 2:
                damaged[random.nextIndex(damaged.size())] = static_cast<char>(random.next());
                break;
            case 3:
                damaged.insert(random.nextIndex(damaged.size()), 1, static_cast<char>(random.next()));
                break;
            case 4:
                damaged.erase(random.nextIndex(damaged.size()), 1);
                break;
        }
        const std::size_t limit = 64 * 1024;
        const auto result = words::inflateRaw(reinterpret_cast<const std::uint8_t*>(damaged.data()), damaged.size(), limit);
        if (!result.text) {
            ++refused;
            // A refusal has to say why, since the caller gets no text to look at.
            EXPECT_FALSE(result.error.empty());
            continue;
        }
        EXPECT_LE(result.text->size(), limit);
        // A shortened stream has lost its end, so accepting one would pass partial text off as
        // complete.
        if (round % 5 == 0) ADD_FAILURE() << "a stream cut to " << damaged.size() << " bytes was accepted";
        // Some of whatever decodes is fed to the word reader and the rack table too.
        if (accepted++ % 16 != 0) continue;
        // Reached for the first accepted stream and then for every sixteenth, which limits how
        // many lexicons are built.
        WordScrambleLexicon::Sources sources;
        for (auto& list : sources.wordLists) list = *result.text;
        sources.racks = *result.text;
        const WordScrambleLexicon lexicon(sources);
        EXPECT_GE(lexicon.racks().size(), 30u);
    }
    // The cut streams account for 600 refusals by themselves, so exceeding that number requires
    // other kinds of damage to be noticed too.
    EXPECT_GT(refused, 600);
}

TEST(WordScrambleLexicon, TheCommittedResourcesHoldRacksThatCanBeWon) {
    const auto lexicon = WordScrambleLexicon::load(std::filesystem::path(LUMETTO_SOURCE_DIR) / "resources" / "Dictionary");
    ASSERT_TRUE(lexicon->isComplete());
    EXPECT_GT(lexicon->racks().size(), 1000u);
    const std::vector<std::string> words = lexicon->words();
    // binary_search needs sorted input, so words() has to return its list in ascending order.
    EXPECT_TRUE(std::binary_search(words.begin(), words.end(), "PLANET"));
    for (const std::string& word : words) {
        ASSERT_TRUE(word.size() >= 3 && word.size() <= 6 && words::isCapitalWord(word, word.size())) << word;
    }
    // Samples the file's racks, from index 30 in steps of 97. With more than 1000 racks that is at
    // least eleven samples.
    for (std::size_t i = 30; i < lexicon->racks().size(); i += 97) {
        EXPECT_GE(lexicon->racks()[i].words().size(), 12u) << lexicon->racks()[i].letters();
    }
}

}  // namespace
}  // namespace lumetto
