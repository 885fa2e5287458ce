/*
 * Checks the game's own JSON form: what toJson and encode write, what fromJson and decode accept,
 * and whether a restored game plays on exactly like the one it was saved from. Most tests start
 * from playedRun, which gives a seeded run in mid-play, and then alter its JSON or compare
 * encodings. Decoding refuses wrong types, unknown names and non-finite numbers by throwing. The
 * range checks are separate: isRestorable covers the timers, isPlausible the positions, speeds and
 * obstacles, and both return a bool.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RunnerFixtures.h"
#include "games/arcade/ArcadeJson.h"

namespace lumetto {
namespace {

using testing::kRunnerX;
using testing::kWidth;
using testing::SeededRunner;

// A run with obstacles, a used bag and a jump in the air, played by frames of uneven length.
SeededRunner playedRun(std::uint64_t seed, int frames) {
    SeededRunner r(seed);
    r.game.pressJump();
    for (int i = 0; i < frames; ++i) {
        testing::autopilot(r.game);
        // At 240 steps a second these frames are 4.56 and 3.624 steps long, so a part of a step is
        // usually left in accumulatedTime and the snapshot has to carry it.
        r.game.advance(i % 3 == 0 ? 0.019 : 0.0151, kWidth, kRunnerX);
        // A crash ends the play early, so callers that need a live run must check the state
        // themselves.
        if (r.game.state == GameState::dead) break;
    }
    return r;
}

TEST(RunnerSnapshot, EncodesKeysInDeclarationOrder) {
    SeededRunner r = playedRun(3, 60);
    // ordered_json keeps the order of insertion; a plain nlohmann::json would sort the keys and
    // hide a change of order.
    const nlohmann::ordered_json json = r.game.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    std::vector<std::string> expected{"state",         "runnerY",      "velocity", "obstacles",       "difficulty",
                                      "speed",         "score",        "best",     "didBeatBest",     "time",
                                      "spawnTimer",    "squash",       "blink",    "accumulatedTime", "heldTime",
                                      "gapVariations", "obstacleQueue"};
    // The one optional key comes last and is written only once an obstacle has been spawned.
    if (r.game.lastObstacleKind) expected.push_back("lastObstacleKind");
    EXPECT_EQ(keys, expected);
    // The difficulty is an object whose single key names the case, not a plain string.
    EXPECT_EQ(json["difficulty"].dump(), "{\"medium\":{}}");
    EXPECT_TRUE(json["score"].is_number_integer());

    Game fresh;
    EXPECT_FALSE(fresh.toJson().contains("lastObstacleKind"));
    EXPECT_EQ(fresh.toJson()["state"], "idle");
}

// The saved "time" gives the step count back: one saved by a running sum (a little short of 30 s) reaches the
// second phase, and a time no run reaches reads as none or as a long run.
TEST(RunnerSnapshot, SavedTimeGivesWholeSteps) {
    struct Case {
        double saved;
        std::int64_t steps;
    };
    // Steps are the saved time times 240, rounded: 7199.7 becomes 7200, where cutting off the
    // fraction would give 7199. Negative times give 0, and huge ones stop at 240e12 steps, which
    // is 1e12 seconds.
    const Case cases[] = {{7199.7 / 240, 7200}, {30.0, 7200}, {0.1, 24}, {-3, 0}, {1e300, 240'000'000'000'000}};
    for (const Case& c : cases) {
        nlohmann::json object = nlohmann::json::parse(Game().encode());
        object["time"] = c.saved;
        const Game game = Game::fromJson(object);
        EXPECT_EQ(game.steps, c.steps) << c.saved;
        if (c.steps > 0) {
            // The time is worked out again from the step count rather than kept as saved, so
            // 7199.7 / 240 comes back as exactly 30.0.
            EXPECT_EQ(game.time, static_cast<double>(c.steps) / 240) << c.saved;
        }
    }
    // Thirty seconds of play end exactly on the second phase's start.
    SeededRunner r(5);
    r.game.newGame();
    r.game.obstacles.clear();
    // newGame sets the first spawn less than half a second ahead; this pushes it far beyond the 30
    // seconds played, so no obstacle can end the run.
    r.game.spawnTimer = 1e9;
    for (int i = 0; i < 7200; ++i) r.game.step(arcade::physicsStep, kWidth, kRunnerX);
    EXPECT_EQ(r.game.time, 30.0);
    EXPECT_EQ(nlohmann::json::parse(r.game.encode())["time"], 30.0) << "the format keeps time as seconds";
}

TEST(RunnerSnapshot, RestoredGameContinuesIdentically) {
    for (std::uint64_t seed : {1u, 77u, 4242u}) {
        SeededRunner original = playedRun(seed, 150);
        // Game::decode keeps a running state, unlike decodeArcadeSave. A dead run or an empty
        // street would leave the comparison below with little to show.
        ASSERT_EQ(original.game.state, GameState::running) << seed;
        ASSERT_FALSE(original.game.obstacles.empty());

        const std::string saved = original.game.encode();
        Game restored = Game::decode(saved);
        EXPECT_EQ(restored.encode(), saved) << "decoding and encoding again gives the same bytes";
        EXPECT_TRUE(restored.isRestorable());
        EXPECT_TRUE(restored.isPlausible());

        // The jump input is not saved; give the copy the same held keys and the same draws.
        restored.jumpHeld = original.game.jumpHeld;
        restored.canExtendJump = original.game.canExtendJump;
        restored.bufferedJump = original.game.bufferedJump;
        restored.sprites = original.game.sprites;
        // The copy gets its own generator at the same state. If both games shared one, each draw
        // by the first would shift the draws of the second.
        SeededRunner::attach(restored, std::make_shared<SplitMix64>(*original.rng));

        for (int i = 0; i < 400; ++i) {
            testing::autopilot(original.game);
            testing::autopilot(restored);
            // Frames run from 0.013 to 0.019 s, about 3.1 to 4.6 steps, so the two games must also
            // agree on the time carried between frames.
            const double frame = 0.013 + 0.001 * (i % 7);
            original.game.advance(frame, kWidth, kRunnerX);
            restored.advance(frame, kWidth, kRunnerX);
            // Comparing the whole encoding after each frame stops the test at the first frame
            // where the games part, before later differences pile up.
            ASSERT_EQ(restored.encode(), original.game.encode()) << "seed " << seed << " frame " << i;
        }
        // The 150 frames before the save make 2.46 s and the 400 after it about 6.4 s, so a run
        // that survives ends near 8.86 s. The bound fails if the run dies soon after the save.
        EXPECT_GT(original.game.time, 4.0) << "the test plays long enough to cross several obstacles";
    }
}

TEST(RunnerSnapshot, RequiredKeysAndOptionalLastKind) {
    SeededRunner r = playedRun(5, 80);
    // Eighty frames are about 1.3 s, well past the first spawn, so the optional key is there to be
    // erased below.
    ASSERT_TRUE(r.game.lastObstacleKind);
    const nlohmann::json saved = nlohmann::json::parse(r.game.encode());
    // Looping over the saved keys means a newly added key is tested as required without a change
    // here.
    for (auto it = saved.begin(); it != saved.end(); ++it) {
        if (it.key() == "lastObstacleKind") continue;
        nlohmann::json broken = saved;
        broken.erase(it.key());
        EXPECT_THROW(Game::fromJson(broken), SnapshotDecodeError) << it.key();
    }
    nlohmann::json withoutLast = saved;
    withoutLast.erase("lastObstacleKind");
    EXPECT_FALSE(Game::fromJson(withoutLast).lastObstacleKind);
    EXPECT_EQ(Game::fromJson(saved).lastObstacleKind, r.game.lastObstacleKind);
}

TEST(RunnerSnapshot, DecodingRefusesWrongTypesAndNames) {
    const nlohmann::json saved = nlohmann::json::parse(playedRun(6, 80).game.encode());
    // The large best is 2^64 - 1, which doesn't fit a signed 64-bit integer. Lists with a good
    // first element and a bad second one show that later elements are checked too. NaN and
    // infinity can't be written in JSON text, so they are put straight into the parsed value; the
    // failure message shows them as null.
    const std::pair<const char*, nlohmann::json> cases[] = {
        {"state", "over"},
        {"state", 1},
        {"difficulty", {{"insane", nlohmann::json::object()}}},
        {"difficulty", "medium"},
        {"score", 1.5},
        {"score", "10"},
        {"best", 18446744073709551615ull},
        {"didBeatBest", 0},
        {"runnerY", nullptr},
        {"obstacleQueue", {"cone", "skateboard"}},
        {"obstacleQueue", "cone"},
        {"gapVariations", {0.1, "0.35"}},
        {"obstacles", {{{"x", 1}}}},
        {"lastObstacleKind", "unicycle"},
        {"runnerY", std::nan("")},
        {"spawnTimer", INFINITY},
        {"gapVariations", {0.1, -INFINITY}},
    };
    for (const auto& [key, value] : cases) {
        nlohmann::json broken = saved;
        broken[key] = value;
        EXPECT_THROW(Game::fromJson(broken), SnapshotDecodeError) << key << " = " << value.dump();
    }
    EXPECT_THROW(Game::fromJson(nlohmann::json::array()), SnapshotDecodeError);
    EXPECT_THROW(Game::decode("{\"state\":"), nlohmann::json::parse_error);
    // 1e400 is well-formed JSON but too large for a double, so the parser throws instead of
    // yielding infinity.
    EXPECT_THROW(Game::decode("{\"runnerY\":1e400}"), nlohmann::json::exception);
}

TEST(RunnerSnapshot, DecodingStartsFromCreationValues) {
    SeededRunner r = playedRun(8, 100);
    // Changes the jump input just before saving, so the defaults expected below can't simply come
    // from an untouched game.
    r.game.pressJump();
    nlohmann::json saved = nlohmann::json::parse(r.game.encode());
    saved["state"] = "paused";
    const Game restored = Game::fromJson(saved);
    EXPECT_EQ(restored.state, GameState::paused);
    EXPECT_EQ(restored.bufferedJump, 0);
    EXPECT_FALSE(restored.jumpHeld);
    EXPECT_FALSE(restored.canExtendJump);
    EXPECT_FALSE(restored.onNewBest);
    EXPECT_EQ(restored.obstacles, r.game.obstacles);
    EXPECT_EQ(restored.obstacleQueue, r.game.obstacleQueue);
    EXPECT_EQ(restored.gapVariations, r.game.gapVariations);
}

TEST(RunnerSnapshot, NonFiniteValuesAreNeverWritten) {
    Game game;
    game.squash = std::nan("");
    // nlohmann's dump would write NaN as null without complaint, and decoding would then refuse
    // the save, so encode has to throw first.
    EXPECT_THROW(game.encode(), std::domain_error);
    Game other;
    // The non-finite value sits inside a list element, so checking the top-level numbers alone
    // wouldn't catch it.
    other.obstacles.push_back(Obstacle{INFINITY, 14, 18, Obstacle::Kind::cone, 0});
    EXPECT_THROW(other.encode(), std::domain_error);
}

TEST(RunnerSnapshot, RestoreCheckOfTimers) {
    struct Case {
        double accumulatedTime, heldTime;
        bool restorable;
    };
    // accumulatedTime may lie up to 0.11 on either side of zero, and heldTime from 0 to 1, with
    // the ends included. NaN must fail in both fields.
    const Case cases[] = {
        {0, 0, true},    {0.11, 1, true},   {-0.11, 0.5, true},       {0.2, 0, false},          {0.1100001, 0, false},
        {0, 1.5, false}, {0, -0.01, false}, {std::nan(""), 0, false}, {0, std::nan(""), false}, {INFINITY, 0, false},
    };
    for (const auto& c : cases) {
        Game game;
        game.accumulatedTime = c.accumulatedTime;
        game.heldTime = c.heldTime;
        EXPECT_EQ(game.isRestorable(), c.restorable) << c.accumulatedTime << " / " << c.heldTime;
    }
}

TEST(RunnerSnapshot, PlausibilityOfPositionsSpeedAndObstacles) {
    const Obstacle cone{100, 14, 18, Obstacle::Kind::cone, 0};
    struct Case {
        const char* name;
        std::function<void(Game&)> change;
        bool plausible;
    };
    // The limits themselves are refused: 999.9 passes for runnerY and 1000 doesn't, 9999 passes
    // for speed and infinity doesn't. Speed and obstacle sizes must also be above zero, while
    // runnerY may be zero of either sign.
    const Case cases[] = {
        {"fresh", [](Game&) {}, true},
        {"runnerY 0", [](Game& g) { g.runnerY = 0; }, true},
        {"runnerY -0", [](Game& g) { g.runnerY = -0.0; }, true},
        {"runnerY 999.9", [](Game& g) { g.runnerY = 999.9; }, true},
        {"runnerY 1000", [](Game& g) { g.runnerY = 1000; }, false},
        {"runnerY -1", [](Game& g) { g.runnerY = -1; }, false},
        {"runnerY NaN", [](Game& g) { g.runnerY = std::nan(""); }, false},
        {"velocity -9999", [](Game& g) { g.velocity = -9999; }, true},
        {"velocity 10000", [](Game& g) { g.velocity = 10000; }, false},
        {"speed 0", [](Game& g) { g.speed = 0; }, false},
        {"speed 9999", [](Game& g) { g.speed = 9999; }, true},
        {"speed inf", [](Game& g) { g.speed = INFINITY; }, false},
        {"99 obstacles", [&](Game& g) { g.obstacles.assign(99, cone); }, true},
        {"100 obstacles", [&](Game& g) { g.obstacles.assign(100, cone); }, false},
        {"obstacle x -9999",
         [&](Game& g) {
             // The list receives a copy, so changing its element leaves the shared cone valid for
             // the other cases.
             g.obstacles = {cone};
             g.obstacles[0].x = -9999;
         },
         true},
        {"obstacle x 10000",
         [&](Game& g) {
             g.obstacles = {cone};
             g.obstacles[0].x = 10000;
         },
         false},
        {"obstacle width 0",
         [&](Game& g) {
             g.obstacles = {cone};
             g.obstacles[0].width = 0;
         },
         false},
        {"obstacle height 1000",
         [&](Game& g) {
             g.obstacles = {cone};
             g.obstacles[0].height = 1000;
         },
         false},
        {"obstacle width NaN",
         [&](Game& g) {
             g.obstacles = {cone};
             // NaN compares false with any bound, so a check that only asks whether a value is too
             // small or too large would let it through.
             g.obstacles[0].width = std::nan("");
         },
         false},
    };
    for (const auto& c : cases) {
        Game game;
        // Each change is made to a fresh game, which the first case shows to be plausible, so a
        // refusal comes from that change alone.
        c.change(game);
        EXPECT_EQ(game.isPlausible(), c.plausible) << c.name;
    }
}

}  // namespace
}  // namespace lumetto
