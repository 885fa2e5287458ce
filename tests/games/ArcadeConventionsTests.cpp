/*
 * Checks the rules that the arcade games share: stepping in fixed time slices, ending a run, the
 * progress curve, the banner's fade, the buddy's face, the ageing of flashes and the reading of
 * JSON values. Several of the helpers change variables that the caller owns, so the tests start
 * from known values and then look at what was left in them as well as at callbacks and results.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "games/arcade/ArcadeJson.h"
#include "games/arcade/BuddyFace.h"
#include "games/arcade/runner/Game.h"

namespace lumetto {
namespace {

TEST(ArcadeConventions, FixedStepsCountClampAndStop) {
    struct Case {
        double accumulated, dt;
        int steps;
    };
    // A frame of 1/60 s holds four steps of 1/240 s. A frame of 0.5 s would hold 120 but is cut to
    // 0.1 s, which gives 24. Two frames of 0.003 s are each too short, but together they make
    // 0.006 s and so one step. A time 2e-9 s short of a step is outside the tolerance; zero,
    // negative, NaN and infinite times give no step.
    const Case cases[] = {
        {0, 1.0 / 60, 4},          {0, 0.5, 24}, {0, 0.1, 24}, {0, 0.003, 0}, {0.003, 0.003, 1}, {0, 1.0 / 240, 1},
        {0, 1.0 / 240 - 5e-10, 1},  // within the tolerance
        {0, 1.0 / 240 - 2e-9, 0},  {0, 0, 0},    {0, -1, 0},   {0, NAN, 0},   {0, INFINITY, 0},
    };
    for (const auto& c : cases) {
        double acc = c.accumulated;
        int steps = 0;
        arcade::runFixedSteps(
            acc, c.dt, [] { return true; },
            [&](double step) {
                EXPECT_EQ(step, 1.0 / 240);
                ++steps;
            });
        EXPECT_EQ(steps, c.steps) << c.accumulated << " + " << c.dt;
        // Less than one step may stay behind. This also fails if a NaN or an infinite frame time
        // got into the accumulator.
        EXPECT_LT(acc + 1e-9, 1.0 / 240);
    }
    // A step that ends the game stops the loop; the rest of the frame stays.
    double acc = 0;
    int steps = 0;
    bool running = true;
    arcade::runFixedSteps(
        acc, 0.05, [&] { return running; }, [&](double) { running = ++steps < 3; });
    EXPECT_EQ(steps, 3);
    // Three steps of 1/240 s are taken from 0.05 s, which leaves 0.0375 s.
    EXPECT_NEAR(acc, 0.05 - 3.0 / 240, 1e-15);
    // Not running: nothing accumulates.
    double idle = 0;
    arcade::runFixedSteps(
        idle, 0.05, [] { return false; }, [](double) { ADD_FAILURE(); });
    EXPECT_EQ(idle, 0);
}

TEST(ArcadeConventions, EndOfRunTellsANewBestOnce) {
    struct Case {
        std::int64_t score, best;
        bool beats;
    };
    // A tie doesn't beat the best, not even 0 against 0.
    for (const auto& c : {Case{10, 10, false}, Case{11, 10, true}, Case{3, 10, false}, Case{0, 0, false}}) {
        GameState state = GameState::running;
        std::int64_t best = c.best;
        // Starts as the opposite of what is expected, so endRun() must write the flag in both
        // cases and not just set it on a new best.
        bool didBeatBest = !c.beats;
        int calls = 0;
        std::int64_t told = -1;
        arcade::endRun(state, c.score, best, didBeatBest, [&](std::int64_t b) {
            ++calls;
            told = b;
        });
        EXPECT_EQ(state, GameState::dead);
        EXPECT_EQ(best, std::max(c.score, c.best));
        EXPECT_EQ(didBeatBest, c.beats);
        EXPECT_EQ(calls, c.beats ? 1 : 0);
        if (c.beats) {
            EXPECT_EQ(told, c.score);
        }
    }
    GameState state = GameState::running;
    std::int64_t best = 1;
    bool beat = false;
    arcade::endRun(state, 5, best, beat, nullptr);  // no callback wired
    EXPECT_TRUE(beat);
}

// Level 4 gives 1 + 4 × 0.5 = 3 and the knee gives 6; level 15 adds 5 × 0.1 to that for 6.5. Below
// zero the first slope simply goes on: level -2 gives 0.
TEST(ArcadeConventions, ProgressCurveKnee) {
    struct Case {
        double level, expected;
    };
    // base 1, slope 0.5 up to the knee 10, then 0.1.
    for (const auto& c : {Case{0, 1}, Case{4, 3}, Case{10, 6}, Case{15, 6.5}, Case{-2, 0}})
        EXPECT_DOUBLE_EQ(arcade::progressCurve(c.level, 1, 0.5, 10, 0.1), c.expected) << c.level;
}

TEST(ArcadeConventions, PhaseBannerFades) {
    struct Case {
        double age, opacity;
    };
    // Opacity rises over the first 0.15 s, stays full until 0.95 s and falls over the next 0.45 s.
    // At 1.175 s half of that fall is done.
    for (const auto& c : {Case{0, 0}, Case{0.075, 0.5}, Case{0.15, 1}, Case{0.5, 1}, Case{0.95, 1}, Case{1.175, 0.5},
                          Case{1.4, 0}, Case{2, 0}})
        EXPECT_NEAR(arcade::phaseBannerOpacity(c.age), c.opacity, 1e-12) << c.age;
}

TEST(ArcadeConventions, BuddyFaceAndFlashes) {
    // The values are squash, squint, hop and blink, in that order.
    arcade::BuddyFace face{0.4, 0.05, 0.3, 3.15};
    face.advance(0.1);
    // The squash shrinks by the factor 0.85 for each 1/60 s, and 0.1 s is six of those.
    EXPECT_NEAR(face.squash, 0.4 * std::pow(0.85, 6), 1e-15);
    // 0.05 less 0.1 would be negative; the squint stops at 0.
    EXPECT_EQ(face.squint, 0);
    EXPECT_FALSE(face.hop) << "0.4 s is past the hop's 0.36 s";
    // 3.15 + 0.1 = 3.25, which wraps round to 0.05.
    EXPECT_NEAR(face.blink, 0.05, 1e-12) << "the blink cycles every 3.2 s";
    face.hop = 0.2;
    face.advance(0.1);
    EXPECT_NEAR(*face.hop, 0.3, 1e-15);
    // One frame takes 1.1 times the limit to 0.935 times, just below it.
    face.squash = 1.1 * arcade::settledSquash;
    face.advance(1.0 / 60);
    EXPECT_EQ(face.squash, 0) << "a squash too small to see lands on 0";

    // A new run's face is still, its blink keeps its clock; the games' events set it moving again.
    face.blink = 1.25;
    face.settle();
    EXPECT_EQ(face, (arcade::BuddyFace{0, 0, std::nullopt, 1.25}));
    face.squashBy(0.3);
    face.wince();
    face.cheer();
    // A hop of 0.0 has just begun, which is not the same as no hop at all.
    EXPECT_EQ(face, (arcade::BuddyFace{0.3, 0.7, 0.0, 1.25}));

    struct Flash {
        int id;
        double age;
    };
    // After 0.02 s the ages are 0.02, 0.12, 0.07 and 0.135. The second and fourth have run out,
    // and the other two keep their order.
    std::vector<Flash> flashes{{1, 0.0}, {2, 0.1}, {3, 0.05}, {4, 0.115}};
    arcade::ageFlashes(flashes, 0.02);
    ASSERT_EQ(flashes.size(), 2u);
    EXPECT_EQ(flashes[0].id, 1);
    EXPECT_EQ(flashes[1].id, 3);
}

TEST(ArcadeJson, PointsSizesAndStates) {
    const auto object = nlohmann::json::parse(R"({"p":[1.5,-2],"s":[3,4],"bad":[1],"state":"paused","x":"1"})");
    EXPECT_EQ(arcadejson::pointValue(object["p"], "p"), (Point{1.5, -2}));
    EXPECT_EQ(arcadejson::sizeValue(object["s"], "s"), (Size{3, 4}));
    EXPECT_THROW(arcadejson::pointValue(object["bad"], "bad"), SnapshotDecodeError);
    EXPECT_EQ(arcadejson::readState(object, "state"), GameState::paused);
    // The string "1" names no state, and the next check shows that it isn't turned into a number
    // either.
    EXPECT_THROW(arcadejson::readState(object, "x"), SnapshotDecodeError);
    EXPECT_THROW(arcadejson::readDouble(object, "x"), SnapshotDecodeError);
    EXPECT_THROW(arcadejson::readDouble(object, "missing"), SnapshotDecodeError);
    EXPECT_FALSE(arcadejson::readOptionalDouble(object, "missing"));
    // One above the largest int64. It must throw and not wrap to a negative number; the smallest
    // int64, below, still fits.
    EXPECT_THROW(arcadejson::readInt64(nlohmann::json::parse(R"({"n":9223372036854775808})"), "n"),
                 SnapshotDecodeError);
    EXPECT_EQ(arcadejson::readInt64(nlohmann::json::parse(R"({"n":-9223372036854775808})"), "n"),
              std::numeric_limits<std::int64_t>::min());
}

}  // namespace
}  // namespace lumetto
