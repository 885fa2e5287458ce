#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "RunnerFixtures.h"

namespace lumetto {
namespace {

using testing::kRunnerX;
using testing::kWidth;
using testing::SeededRunner;

constexpr double dt = 1.0 / 240;

// A running game with an empty street and no spawn due for a long while.
SeededRunner quietRun(std::uint64_t seed = 1) {
    SeededRunner r(seed);
    r.game.newGame();
    r.game.spawnTimer = 100;
    return r;
}

void steps(Game& game, int n) {
    for (int i = 0; i < n; ++i) game.step(dt, kWidth, kRunnerX);
}

TEST(RunnerModel, CreationValues) {
    const struct {
        Difficulty d;
        double speed;
    } cases[] = {{Difficulty::easy, 140}, {Difficulty::medium, 160}, {Difficulty::hard, 185}};
    for (const auto& c : cases) {
        Game game(c.d);
        EXPECT_EQ(game.state, GameState::idle);
        EXPECT_EQ(game.speed, c.speed);
        EXPECT_TRUE(game.obstacles.empty());
        EXPECT_FALSE(game.lastObstacleKind);
        EXPECT_EQ(game.hitBox(40), Rect(43, 1, 12, 16));
    }
}

TEST(RunnerModel, StateRawValues) {
    const std::pair<GameState, const char*> cases[] = {{GameState::idle, "idle"},
                                                         {GameState::running, "running"},
                                                         {GameState::paused, "paused"},
                                                         {GameState::dead, "dead"}};
    for (auto [state, raw] : cases) {
        EXPECT_EQ(toString(state), raw);
        EXPECT_EQ(gameStateFromString(raw), state);
    }
    EXPECT_FALSE(gameStateFromString("over"));
    EXPECT_FALSE(gameStateFromString("Running"));
}

TEST(RunnerModel, NewGameStartsRunWithFirstSpawnSoon) {
    SeededRunner r(7);
    r.game.best = 33;
    r.game.blink = 1.5;
    r.game.pressJump();
    EXPECT_EQ(r.game.state, GameState::running);
    EXPECT_GE(r.game.spawnTimer, 0.25);
    EXPECT_LE(r.game.spawnTimer, 0.45);
    EXPECT_EQ(r.game.best, 33);
    EXPECT_EQ(r.game.blink, 1.5);
    EXPECT_TRUE(r.game.jumpHeld);
    EXPECT_EQ(r.game.velocity, 260);
    EXPECT_EQ(r.game.squash, -0.25);
}

TEST(RunnerModel, DrawsFromTheSystemSourceByDefault) {
    // Without a seeded source the draws come from the kernel: the first gap stays in its range and the bags
    // still hold every kind once.
    for (int i = 0; i < 20; ++i) {
        Game game;
        game.sprites = &testing::lShapedSprites();
        game.newGame();
        EXPECT_GE(game.spawnTimer, 0.25);
        EXPECT_LE(game.spawnTimer, 0.45);
        game.spawnTimer = 0;
        game.step(dt, 1e5, kRunnerX);
        std::set<Obstacle::Kind> kinds(game.obstacleQueue.begin(), game.obstacleQueue.end());
        kinds.insert(game.obstacles.back().kind);
        EXPECT_EQ(kinds.size(), 14u);
    }
}

TEST(RunnerModel, FixedStepsAndClampedFrames) {
    // A 0.5 s frame runs exactly 24 steps (0.1 s) and moves the blink by the whole 0.5 s.
    SeededRunner r = quietRun();
    r.game.advance(0.5, kWidth, kRunnerX);
    EXPECT_NEAR(r.game.time, 0.1, 1e-12);
    EXPECT_LT(std::abs(r.game.accumulatedTime), 1e-9);
    EXPECT_DOUBLE_EQ(r.game.blink, 0.5);

    // Sixty frames of 1/60 s: four steps each, 240 in all.
    SeededRunner s = quietRun();
    for (int i = 0; i < 60; ++i) s.game.advance(1.0 / 60, kWidth, kRunnerX);
    EXPECT_NEAR(s.game.time, 1.0, 1e-9);
    EXPECT_LT(s.game.accumulatedTime, dt);

    // A frame shorter than one step is kept for the next frame.
    SeededRunner t = quietRun();
    t.game.advance(0.003, kWidth, kRunnerX);
    EXPECT_EQ(t.game.time, 0);
    EXPECT_DOUBLE_EQ(t.game.accumulatedTime, 0.003);
    t.game.advance(0.003, kWidth, kRunnerX);
    EXPECT_DOUBLE_EQ(t.game.time, dt);
    EXPECT_NEAR(t.game.accumulatedTime, 0.006 - dt, 1e-15);

    // Idle, paused and over games only blink.
    for (GameState state : {GameState::idle, GameState::paused, GameState::dead}) {
        SeededRunner u = quietRun();
        u.game.state = state;
        u.game.advance(0.05, kWidth, kRunnerX);
        EXPECT_EQ(u.game.time, 0);
        EXPECT_EQ(u.game.accumulatedTime, 0);
        EXPECT_DOUBLE_EQ(u.game.blink, 0.05);
    }
}

TEST(RunnerModel, BlinkWrapsAtCyclePeriod) {
    Game game;
    game.blink = 3.1;
    game.advance(0.2, kWidth, kRunnerX);
    EXPECT_NEAR(game.blink, 0.1, 1e-12);
}

TEST(RunnerModel, BadFrameTimeChangesNothing) {
    SeededRunner r = quietRun();
    steps(r.game, 30);
    const std::string before = r.game.encode();
    const std::uint64_t rngBefore = r.rng->state;
    const double bad[] = {0.0, -0.01, std::nan(""), INFINITY, -INFINITY};
    for (double frame : bad) {
        r.game.advance(frame, kWidth, kRunnerX);
        EXPECT_EQ(r.game.encode(), before) << frame;
    }
    r.game.advance(0.1, std::nan(""), kRunnerX);
    r.game.advance(0.1, kWidth, INFINITY);
    EXPECT_EQ(r.game.encode(), before);
    EXPECT_EQ(r.rng->state, rngBefore);
}

TEST(RunnerModel, SpawnTimerFiresOnTheStepItsArithmeticGives) {
    for (double timer : {0.7, 0.25, 0.3333, 1.0 / 3}) {
        // The step on which repeated subtraction first reaches zero or below.
        int expected = 0;
        for (double t = timer; t > 0; t -= dt) ++expected;

        SeededRunner r = quietRun();
        r.game.spawnTimer = timer;
        int fired = 0;
        for (int i = 1; i <= expected + 5 && !fired; ++i) {
            r.game.step(dt, kWidth, kRunnerX);
            if (!r.game.obstacles.empty()) fired = i;
        }
        EXPECT_EQ(fired, expected) << "timer " << timer;
    }
}

TEST(RunnerModel, SpawnedObstacleEntersRightAndSetsNextGap) {
    SeededRunner r = quietRun(11);
    r.game.spawnTimer = dt / 2;
    const SplitMix64 before = *r.rng;
    r.game.step(dt, kWidth, kRunnerX);
    ASSERT_EQ(r.game.obstacles.size(), 1u);
    const Obstacle& o = r.game.obstacles[0];
    EXPECT_EQ(o.x, kWidth + 10);
    EXPECT_EQ((Size{o.width, o.height}), Obstacle::size(o.kind));
    EXPECT_EQ(o.rotation, 0);
    EXPECT_EQ(r.game.lastObstacleKind, o.kind);
    EXPECT_EQ(r.game.obstacleQueue.size(), 13u);
    EXPECT_EQ(r.game.gapVariations.size(), 3u);

    // Replay the draws: kind bag shuffle, gap bag shuffle, then the ±0.1 variation.
    SplitMix64 replay = before;
    std::vector<Obstacle::Kind> kinds(allObstacleKinds.begin(), allObstacleKinds.end());
    replay.shuffle(kinds);
    std::vector<double> gaps{0.1, 0.35, 0.6, 0.85};
    replay.shuffle(gaps);
    const double variation = gaps.back() + replay.nextReal(-0.1, 0.1);
    EXPECT_EQ(o.kind, kinds.back());
    EXPECT_EQ(r.game.spawnTimer, obstacleGap(Difficulty::medium, dt, o.width, r.game.speed, variation));
    EXPECT_EQ(*r.rng, replay);
}

TEST(RunnerModel, BagsShowEveryKindAndGapOncePerRefill) {
    SeededRunner r = quietRun(5);
    std::optional<Obstacle::Kind> previous;
    int spawned = 0;
    for (int refill = 0; refill < 6; ++refill) {
        std::set<Obstacle::Kind> kinds;
        for (int i = 0; i < 14; ++i) {
            const std::vector<double> gapsBefore = r.game.gapVariations;
            r.game.spawnTimer = 0;
            r.game.step(dt, 1e5, kRunnerX);  // a wide street keeps the obstacles far from the runner
            ++spawned;
            const Obstacle::Kind kind = r.game.obstacles.back().kind;
            if (previous) {
                EXPECT_NE(kind, *previous) << "refill " << refill << " spawn " << i;
            }
            previous = kind;
            kinds.insert(kind);
            EXPECT_EQ(r.game.gapVariations.size(), static_cast<std::size_t>(3 - (spawned - 1) % 4));
            if (!gapsBefore.empty()) {
                EXPECT_EQ(r.game.gapVariations, std::vector<double>(gapsBefore.begin(), gapsBefore.end() - 1));
            }
        }
        EXPECT_EQ(kinds.size(), 14u) << "refill " << refill;
        EXPECT_TRUE(r.game.obstacleQueue.empty());
    }
}

TEST(RunnerModel, GapBagHoldsEachOffsetOnce) {
    SeededRunner r = quietRun(8);
    r.game.spawnTimer = 0;
    r.game.step(dt, 1e5, kRunnerX);
    std::vector<double> bag = r.game.gapVariations;
    ASSERT_EQ(bag.size(), 3u);
    std::sort(bag.begin(), bag.end());
    const std::vector<double> offsets{0.1, 0.35, 0.6, 0.85};
    EXPECT_TRUE(std::includes(offsets.begin(), offsets.end(), bag.begin(), bag.end()));
}

TEST(RunnerModel, RefillSwapsWhenItWouldRepeatTheLastKind) {
    SeededRunner r = quietRun(21);
    // Find the back of the next shuffle and pretend that kind was spawned last.
    SplitMix64 peek = *r.rng;
    std::vector<Obstacle::Kind> shuffled(allObstacleKinds.begin(), allObstacleKinds.end());
    peek.shuffle(shuffled);
    r.game.lastObstacleKind = shuffled.back();
    r.game.spawnTimer = 0;
    r.game.step(dt, 1e5, kRunnerX);
    ASSERT_EQ(r.game.obstacles.size(), 1u);
    EXPECT_EQ(r.game.obstacles[0].kind, shuffled.front());
    std::vector<Obstacle::Kind> rest = shuffled;
    std::swap(rest.front(), rest.back());
    rest.pop_back();
    EXPECT_EQ(r.game.obstacleQueue, rest);
}

TEST(RunnerModel, HeldJumpFollowsLiftProfile) {
    SeededRunner r(3);
    r.game.pressJump();
    r.game.spawnTimer = 100;
    // 0.1 s at the full lift: constant −350.
    steps(r.game, 24);
    EXPECT_NEAR(r.game.velocity, 260 - 35, 1e-9);
    EXPECT_NEAR(r.game.runnerY, 26 - 1.75, 1e-9);
    // To 0.25 s: −350 until 0.14 s, the lift fading to nothing at 0.24 s, then −1400 (worked by hand).
    steps(r.game, 36);
    EXPECT_NEAR(r.game.heldTime, 0.24, 1e-12);
    EXPECT_NEAR(r.game.velocity, 109.5, 1e-9);
    EXPECT_NEAR(r.game.runnerY, 51.735, 1e-9);
    // From here on gravity alone.
    const double v = r.game.velocity;
    steps(r.game, 1);
    EXPECT_NEAR(r.game.velocity, v - 1400 * dt, 1e-9);
    EXPECT_NEAR(r.game.heldTime, 0.24, 1e-12);
}

TEST(RunnerModel, ReleasingSwitchesToGravityOnNextStep) {
    SeededRunner r(3);
    r.game.pressJump();
    r.game.spawnTimer = 100;
    steps(r.game, 10);
    r.game.jumpHeld = false;
    r.game.canExtendJump = false;
    const double v = r.game.velocity, y = r.game.runnerY, held = r.game.heldTime;
    steps(r.game, 1);
    EXPECT_NEAR(r.game.velocity, v - 1400 * dt, 1e-9);
    EXPECT_NEAR(r.game.runnerY, y + v * dt - 700 * dt * dt, 1e-9);
    EXPECT_EQ(r.game.heldTime, held);
}

// Steps until the runner is back on the ground; the number of steps taken.
int stepsToLanding(Game& game) {
    int n = 0;
    do {
        game.step(dt, kWidth, kRunnerX);
        ++n;
    } while (game.runnerY > 0 && n < 1000);
    return n;
}

TEST(RunnerModel, BufferedPressFiresOnLanding) {
    SeededRunner base(9);
    base.game.pressJump();
    base.game.jumpHeld = base.game.canExtendJump = false;  // a short hop, as the start action makes
    base.game.spawnTimer = 100;
    Game probe = base.game;
    const int landing = stepsToLanding(probe);
    EXPECT_EQ(probe.velocity, 0);

    struct Case {
        int stepsBeforeLanding;
        bool stillHeld;
        bool jumpsAgain;
    };
    const Case cases[] = {{1, true, true}, {23, true, true}, {24, false, true}, {36, true, false}};
    for (const auto& c : cases) {
        Game game = base.game;
        steps(game, landing - c.stepsBeforeLanding);
        ASSERT_GT(game.runnerY, 0);
        game.pressJump();
        EXPECT_EQ(game.bufferedJump, 0.1);
        if (!c.stillHeld) game.jumpHeld = false;
        steps(game, c.stepsBeforeLanding);
        if (c.jumpsAgain) {
            EXPECT_GT(game.velocity, 0) << c.stepsBeforeLanding;
            EXPECT_EQ(game.canExtendJump, c.stillHeld) << c.stepsBeforeLanding;
            EXPECT_EQ(game.heldTime, 0);
        } else {
            EXPECT_EQ(game.velocity, 0) << c.stepsBeforeLanding;
            EXPECT_EQ(game.runnerY, 0);
        }
        EXPECT_EQ(game.bufferedJump, 0);
    }
}

TEST(RunnerModel, HardLandingSquashes) {
    // A held jump comes down faster than 300 points/s; a short hop does not.
    SeededRunner high(4);
    high.game.pressJump();
    high.game.spawnTimer = 100;
    stepsToLanding(high.game);
    EXPECT_DOUBLE_EQ(high.game.squash, 0.35 * std::pow(0.85, 0.25));

    SeededRunner low(4);
    low.game.pressJump();
    low.game.jumpHeld = low.game.canExtendJump = false;
    low.game.spawnTimer = 100;
    const int n = stepsToLanding(low.game);
    EXPECT_NEAR(low.game.squash, -0.25 * std::pow(0.85, 0.25 * n), 1e-12);
}

TEST(RunnerModel, PressesThatDoNothing) {
    SeededRunner r(2);
    r.game.pressJump();
    const std::string held = r.game.encode();
    const double v = r.game.velocity;
    r.game.pressJump();  // a second jump key while the first is down
    EXPECT_EQ(r.game.encode(), held);
    EXPECT_EQ(r.game.velocity, v);
    EXPECT_EQ(r.game.bufferedJump, 0);

    r.game.pause();
    EXPECT_EQ(r.game.state, GameState::paused);
    EXPECT_FALSE(r.game.jumpHeld);
    EXPECT_FALSE(r.game.canExtendJump);
    r.game.pressJump();
    EXPECT_EQ(r.game.state, GameState::paused);
    EXPECT_FALSE(r.game.jumpHeld);
}

TEST(RunnerModel, PauseAndResumeOnlyFromTheirStates) {
    for (GameState state : {GameState::idle, GameState::dead}) {
        Game game;
        game.state = state;
        game.pause();
        EXPECT_EQ(game.state, state);
        game.resume();
        EXPECT_EQ(game.state, state);
    }
    SeededRunner r = quietRun();
    r.game.bufferedJump = 0.05;
    r.game.resume();
    EXPECT_EQ(r.game.state, GameState::running);
    r.game.pause();
    EXPECT_EQ(r.game.bufferedJump, 0);
    r.game.resume();
    EXPECT_EQ(r.game.state, GameState::running);
}

TEST(RunnerModel, CollisionOutlineOfFixtureSprite) {
    // The bench fixture (32 × 22) is solid only in its left column and bottom row; 32 is a power of two so its
    // pixel edges are exact. The hit box is (X + 3, runnerY + 1, 12, 16).
    struct Case {
        double left;     // the hit box's left edge in the obstacle's frame
        double runnerY;  // its bottom is runnerY + 1
        bool hit;
    };
    const Case cases[] = {
        {-11.5, 0, true},   // overlaps the left column by half a point
        {-12, 0, false},    // only touches the left column's left edge
        {1, 5, false},      // just right of the column, above the bottom row: inside the box, in the clear part
        {0.5, 5, true},     // the column again
        {10, 0, false},     // bottom row ends at y = 1, where the hit box begins
        {10, -0.5, true},   // overlapping the bottom row
        {32, -0.5, false},  // right of the bench
        {5, 21.5, false},   // above the box entirely
    };
    Game game;
    game.sprites = &testing::lShapedSprites();
    const double obstacleX = 150;
    game.obstacles.push_back(Obstacle{obstacleX, 32, 22, Obstacle::Kind::bench, 0});
    for (const auto& c : cases) {
        game.runnerY = c.runnerY;
        const double runnerX = obstacleX + c.left - 3;
        EXPECT_EQ(game.collides(game.hitBox(runnerX)), c.hit) << "left " << c.left << " y " << c.runnerY;
    }
}

TEST(RunnerModel, RollingBallCollidesAsCircle) {
    // Ball 18 × 18: centre (9, 9), radius 9. Its picture would be solid everywhere in the fixture; the circle
    // decides.
    struct Case {
        double right;  // the hit box's right edge in the ball's frame
        double bottom;
        bool hit;
    };
    const Case cases[] = {
        {2, 16, false},  // nearest point (2, 16): 49 + 49 > 81, though the boxes overlap
        {4, 14, true},   // (4, 14): 25 + 25 < 81
        {12, 17.5, true},
        {12, 18, false},  // touches the top only
    };
    Game game;
    game.sprites = &testing::lShapedSprites();
    game.obstacles.push_back(Obstacle{200, 18, 18, Obstacle::Kind::rollingBall, 2.0});
    for (const auto& c : cases) {
        const Rect box(200 + c.right - 12, c.bottom, 12, 16);
        EXPECT_EQ(game.collides(box), c.hit) << c.right << "," << c.bottom;
    }
}

TEST(RunnerModel, EndOfRunRecordsBestOnlyWhenBeaten) {
    struct Case {
        std::int64_t best;
        double time;
        bool beats;
    };
    const Case cases[] = {{0, 0, false}, {50, 5.0, false}, {10, 5.0, true}};
    for (const auto& c : cases) {
        SeededRunner r = quietRun();
        r.game.best = c.best;
        r.game.time = c.time;
        r.game.steps = std::llround(c.time * arcade::stepsPerSecond);
        std::vector<std::int64_t> told;
        r.game.onNewBest = [&](std::int64_t b) { told.push_back(b); };
        r.game.obstacles.push_back(Obstacle{kRunnerX + 3, 32, 22, Obstacle::Kind::bench, 0});
        r.game.advance(0.05, kWidth, kRunnerX);
        EXPECT_EQ(r.game.state, GameState::dead);
        EXPECT_EQ(r.game.score, static_cast<std::int64_t>(10 * r.game.time));
        EXPECT_NEAR(r.game.time, c.time + dt, 1e-12) << "the loop stops on the step that ends the run";
        EXPECT_NEAR(r.game.accumulatedTime, 0.05 - dt, 1e-12);
        EXPECT_EQ(r.game.didBeatBest, c.beats);
        EXPECT_EQ(r.game.best, std::max(c.best, r.game.score));
        EXPECT_EQ(told, c.beats ? std::vector<std::int64_t>{r.game.score} : std::vector<std::int64_t>{});
    }
}

// Time counts whole steps: a running sum of 1/240 falls short of each tenth and of each phase boundary.
TEST(RunnerModel, ScoreIsWholeTenthsOfTime) {
    SeededRunner r = quietRun();
    for (int i = 1; i <= 2000; ++i) {
        r.game.step(dt, kWidth, kRunnerX);
        ASSERT_EQ(r.game.score, i / 24) << "after step " << i;
    }
    EXPECT_EQ(r.game.score, 83);

    SeededRunner s = quietRun();
    for (int i = 0; i < 60; ++i) s.game.advance(1.0 / 60, kWidth, kRunnerX);
    EXPECT_EQ(s.game.score, 10) << "sixty frames of 1/60 s are a second";
    EXPECT_EQ(s.game.time, 1.0);
}

TEST(RunnerModel, RollingBallKeepsItsDistanceAndNeverBacksUp) {
    const double width = 1000;  // far from the runner for the whole test
    struct Case {
        double ballX;
        bool standsStillFirst;
    };
    for (const auto& c : {Case{760, false}, Case{620, true}}) {
        SeededRunner r = quietRun();
        r.game.obstacles = {Obstacle{600, 14, 18, Obstacle::Kind::cone, 0},
                            Obstacle{c.ballX, 18, 18, Obstacle::Kind::rollingBall, 0}};
        double lastX = c.ballX;
        bool caughtUp = false;
        for (int i = 0; i < 240; ++i) {
            r.game.step(dt, width, kRunnerX);
            const Obstacle& cone = r.game.obstacles[0];
            const Obstacle& ball = r.game.obstacles[1];
            const double limit = cone.x + cone.width + 0.76 * r.game.speed;
            ASSERT_LE(ball.x, lastX) << "step " << i;
            if (c.standsStillFirst && i < 100) {
                EXPECT_EQ(ball.x, c.ballX) << "step " << i;
                EXPECT_EQ(ball.rotation, 0);
            }
            if (!c.standsStillFirst) {
                if (std::abs(ball.x - limit) < 1e-9) caughtUp = true;
                if (caughtUp) {
                    EXPECT_GE(ball.x, limit - 1e-9) << "step " << i;
                }
            }
            lastX = ball.x;
        }
        if (!c.standsStillFirst) {
            EXPECT_TRUE(caughtUp);
        }
        EXPECT_GT(r.game.obstacles[1].rotation, 0);
        EXPECT_LT(r.game.obstacles[1].rotation, 2 * std::numbers::pi);
    }
}

TEST(RunnerModel, FirstBallRollsFasterThanTheStreet) {
    SeededRunner r = quietRun();
    r.game.obstacles = {Obstacle{250, 18, 18, Obstacle::Kind::rollingBall, 6.2}};
    r.game.step(dt, kWidth, kRunnerX);
    // Room 240: ball speed min(max(s, 275), 1.2 s) with s = the step's street speed.
    const double s = r.game.speed;
    const double ballSpeed = std::min(std::max(s, 275.0), 1.2 * s);
    EXPECT_NEAR(r.game.obstacles[0].x, 250 - ballSpeed * dt, 1e-12);
    EXPECT_NEAR(r.game.obstacles[0].rotation, std::fmod(6.2 + ballSpeed * dt / 9, 2 * std::numbers::pi), 1e-12);
}

TEST(RunnerModel, ObstaclesLeaveTenPointsLeftOfTheStreet) {
    SeededRunner r = quietRun();
    r.game.runnerY = 500;  // out of the way
    r.game.velocity = 0;
    r.game.obstacles = {Obstacle{-23.5, 14, 18, Obstacle::Kind::cone, 0},
                        Obstacle{-20, 14, 18, Obstacle::Kind::cone, 0}};
    r.game.step(dt, kWidth, kRunnerX);
    ASSERT_EQ(r.game.obstacles.size(), 1u);
    EXPECT_NEAR(r.game.obstacles[0].x, -20 - r.game.speed * dt, 1e-12);
}

}  // namespace
}  // namespace lumetto
