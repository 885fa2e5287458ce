/*
 * Pins down the random draws: raw 64-bit words, bounded integers, reals in a closed range, coin
 * flips, shuffles and the JSON form of the state. Seeded SplitMix64 generators check exact values
 * and the final state, which tells how many words were taken, since each word moves the state by
 * the same step. ScriptedSource feeds hand-picked words to the free drawing functions to reach a
 * chosen branch.
 */
#include <gtest/gtest.h>

#include <deque>

#include "games/arcade/ArcadeJson.h"
#include "games/arcade/SplitMix64.h"

namespace lumetto {
namespace {

// Reference outputs computed independently with Python's arbitrary-precision integers.
struct KnownVector {
    std::uint64_t seed;
    std::array<std::uint64_t, 3> words;
    // The seed plus three steps of 0x9E3779B97F4A7C15, modulo 2^64. The all-ones seed acts as −1
    // and so ends one below the row for seed 0.
    std::uint64_t stateAfter;
};

TEST(SplitMix64, MatchesPublishedSequence) {
    const KnownVector cases[] = {
        {0, {0xe220a8397b1dcdafull, 0x6e789e6aa1b965f4ull, 0x06c45d188009454full}, 0xdaa66d2c7ddf743full},
        {1234567, {0x599ed017fb08fc85ull, 0x2c73f08458540fa5ull, 0x883ebce5a3f27c77ull}, 0xdaa66d2c7df24ac6ull},
        {0xFFFFFFFFFFFFFFFFull,
         {0xe4d971771b652c20ull, 0xe99ff867dbf682c9ull, 0x382ff84cb27281e9ull},
         0xdaa66d2c7ddf743eull},
    };
    for (const auto& c : cases) {
        SplitMix64 rng(c.seed);
        EXPECT_EQ(rng.state, c.seed) << "the seed is used unchanged";
        for (std::uint64_t expected : c.words) EXPECT_EQ(rng.next(), expected) << "seed " << c.seed;
        EXPECT_EQ(rng.state, c.stateAfter);
    }
}

// Scripted words, to reach the rejection branches on purpose.
struct ScriptedSource {
    std::deque<std::uint64_t> words;
    int consumed = 0;
    std::uint64_t next() {
        ++consumed;
        // front() on an empty deque is undefined, so a script must hold at least as many words as
        // the draw will take.
        std::uint64_t w = words.front();
        words.pop_front();
        return w;
    }
};

TEST(BoundedDraw, RejectsOnlyBelowThreshold) {
    // For n = 3 the threshold (2^64 − 3) mod 3 is 1: a low half of 0 is rejected, 2 is kept.
    struct Case {
        std::uint64_t bound;
        std::vector<std::uint64_t> words;
        std::uint64_t expected;
        int consumed;
    };
    // The answer is the high 64 bits of word × bound. In the first row 0 × 3 has low half 0 and is
    // rejected; 2^63 × 3 = 2^64 + 2^63 has high half 1 and a low half above the threshold, so the
    // draw answers 1 after two words.
    const Case cases[] = {
        {3, {0, 0x8000000000000000ull}, 1, 2},
        {3, {6148914691236517206ull}, 1, 1},  // 3x = 2^64 + 2: low half 2 < n but ≥ threshold
        {3, {0, 0, 0xFFFFFFFFFFFFFFFFull}, 2, 3},
        {(1ull << 63) + 1, {2, 1}, 0, 2},  // 2n wraps to a low half of 2, below the threshold 2^63 − 1
        {10, {0xFFFFFFFFFFFFFFFFull}, 9, 1},
    };
    for (const auto& c : cases) {
        ScriptedSource source{{c.words.begin(), c.words.end()}};
        EXPECT_EQ(drawBounded(source, c.bound), c.expected) << "bound " << c.bound;
        EXPECT_EQ(source.consumed, c.consumed) << "bound " << c.bound;
    }
}

TEST(BoundedDraw, SeededValuesAndRejectedWordsAdvanceState) {
    SplitMix64 rng(42);
    EXPECT_EQ(rng.next(6), 4u);
    EXPECT_EQ(rng.next(100), 15u);
    EXPECT_EQ(rng.next(1000000007), 278601132u);
    EXPECT_EQ(rng.next((1ull << 53) + 1), 3100194365360476u);
    // This is 42 plus four steps, so each of the four draws took a single word.
    EXPECT_EQ(rng.state, 8709371129873690750ull);

    // Just above 2^63 about half of all words are rejected; these draws took 2, 4, 1, 1, 1 and 1 words.
    SplitMix64 big(42);
    const std::uint64_t n = (1ull << 63) + 1;
    const std::uint64_t expected[] = {1474913046063446145ull, 8007990562831494531ull, 2014432356388812462ull,
                                      7384525663493887954ull, 3135310438806241002ull, 5704490196125334487ull};
    for (std::uint64_t e : expected) EXPECT_EQ(big.next(n), e);
    EXPECT_EQ(big.state, 3326683750974675196ull);
    EXPECT_EQ(big.state, 42 + 10 * 0x9E3779B97F4A7C15ull) << "ten words consumed";
}

TEST(RealDraw, ClosedRangeValuesAndUpperEnd) {
    SplitMix64 rng(7);
    EXPECT_DOUBLE_EQ(rng.nextReal(-0.1, 0.1), -0.022034050321745685);
    EXPECT_DOUBLE_EQ(rng.nextReal(-0.1, 0.1), -0.09664234109436878);
    EXPECT_DOUBLE_EQ(rng.nextReal(-0.1, 0.1), 0.0801521361213767);

    // The all-ones word lands on the bounded value 2^53 itself, which answers exactly hi.
    ScriptedSource top{{0xFFFFFFFFFFFFFFFFull}};
    EXPECT_EQ(drawReal(top, 0.25, 0.45), 0.45);
    ScriptedSource bottom{{0}};
    // A word of 0 has low half 0, below the threshold, so a second word decides.
    bottom.words.push_back(1);
    // The bound is 2^53 + 1, so a word of 1 gives high half 0 and low half 2^53 + 1, above the
    // threshold 2^53 − 2047. The bounded value is then 0, which maps to the lower end.
    EXPECT_EQ(drawReal(bottom, 0.25, 0.45), 0.25);
    EXPECT_EQ(bottom.consumed, 2);

    SplitMix64 many(2024);
    for (int i = 0; i < 10000; ++i) {
        const double v = many.nextReal(-1, 1);
        ASSERT_GE(v, -1.0);
        ASSERT_LE(v, 1.0);
    }
}

TEST(CoinDraw, ReadsBitSeventeen) {
    SplitMix64 rng(5);
    const bool expected[] = {true, false, false, true, true, false, true, true};
    for (bool e : expected) EXPECT_EQ(rng.nextCoin(), e);
    // Bit 17 set means false and clear means true.
    ScriptedSource source{{1ull << 17, 0}};
    EXPECT_FALSE(drawCoin(source));
    EXPECT_TRUE(drawCoin(source));
}

TEST(Shuffle, ForwardFisherYatesAndWordCounts) {
    SplitMix64 rng(99);
    std::vector<int> items{0, 1, 2, 3, 4, 5, 6};
    rng.shuffle(items);
    EXPECT_EQ(items, (std::vector<int>{1, 0, 6, 3, 4, 5, 2}));
    // This is 99 plus six steps: seven items need six draws, and none was rejected here.
    EXPECT_EQ(rng.state, 13064056694810536161ull);

    SplitMix64 one(99);
    std::vector<int> single{7};
    one.shuffle(single);
    std::vector<int> none;
    one.shuffle(none);
    EXPECT_EQ(one.state, 99u) << "fewer than two items consume no word";

    SplitMix64 seven(99);
    std::vector<int> more{0, 1, 2, 3, 4, 5, 6};
    seven.shuffle(more);
    EXPECT_GE(seven.state - 99, 6 * 0x9E3779B97F4A7C15ull) << "at least six words";
}

TEST(SplitMix64Json, KeepsEveryDigitOfLargeStates) {
    SplitMix64 rng(0xFEDCBA9876543211ull);
    const std::string text = toJson(rng).dump();
    // This state fits neither a signed 64-bit integer nor, digit for digit, a double, so it must
    // stay an unsigned integer both ways. The last value below, 2^53 + 1, would come back as 2^53
    // if it passed through a double.
    EXPECT_EQ(text, "{\"state\":18364758544493064721}");
    EXPECT_EQ(splitMix64FromJson(nlohmann::json::parse(text)).state, 0xFEDCBA9876543211ull);
    EXPECT_EQ(splitMix64FromJson(nlohmann::json::parse("{\"state\":12345,\"other\":true}")).state, 12345u);
    EXPECT_EQ(splitMix64FromJson(nlohmann::ordered_json::parse("{\"state\":9007199254740993}")).state,
              9007199254740993ull);
}

TEST(SplitMix64Json, RefusesMissingOrNonIntegerState) {
    // 18446744073709551616 is 2^64, one past the largest state. The parser keeps it as a
    // floating-point number, so it is refused like 1.5.
    const char* bad[] = {
        "{}",  "{\"state\":1.5}", "{\"state\":\"12\"}", "{\"state\":-1}", "{\"state\":18446744073709551616}",
        "[1]", "{\"state\":null}"};
    for (const char* text : bad)
        EXPECT_THROW(splitMix64FromJson(nlohmann::json::parse(text)), SnapshotDecodeError) << text;
}

}  // namespace
}  // namespace lumetto
