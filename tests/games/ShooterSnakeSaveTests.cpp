// The shooter's and the snake's save slots: exact resumption, the snapshot's keys and the restore gate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "games/arcade/ArcadeJson.h"
#include "games/arcade/ArcadeSnapshot.h"
#include "games/arcade/shooter/ShooterGame.h"
#include "games/arcade/shooter/ShooterSession.h"
#include "games/arcade/snake/SnakeGame.h"
#include "games/arcade/snake/SnakeSession.h"

namespace lumetto {
namespace {

// Checked at compile time, so a model that stops meeting the concept keeps this file from
// building, before any test has run.
static_assert(ArcadeSnapshot<ShooterGame>);
static_assert(ArcadeSnapshot<SnakeGame>);

// Copies the characters as they are, with no terminating zero, so the parser sees just the JSON
// text.
files::Bytes bytesOf(const std::string& s) { return files::Bytes(s.begin(), s.end()); }

// Frame f's inputs; the same for the saved game and the one that went on.
void shooterInputs(ShooterGame& g, int frame) {
    // Integer division holds one direction for 40 frames: frames 0 to 39 give -1, 40 to 79 give 0,
    // 80 to 119 give 1, and frame 120 starts over.
    g.moveDirection = (frame / 40) % 3 - 1;
    // Held for 30 frames, released for 20. The cycles of 120 and 50 frames only line up again
    // after 600, so moving and firing meet in many combinations.
    g.isFiring = frame % 50 < 30;
}

// Unlike the shooter's inputs, these also read the game's own state and heading. A restored snake
// that strays from the other one therefore gets different food as well, which widens the
// difference.
void snakeInputs(SnakeGame& g, int frame) {
    static const SnakeGame::Direction turns[] = {SnakeGame::Direction::up, SnakeGame::Direction::left,
                                                 SnakeGame::Direction::down, SnakeGame::Direction::right};
    // Asks for a turn every 17 frames, in a circle: up at frame 0, left at 17, down at 34, right
    // at 51, up again at 68.
    if (frame % 17 == 0) g.turn(turns[(frame / 17) % 4]);
    // Keep the snake alive and eating: aim the food at the head's next cell now and then.
    if (frame % 23 == 0 && g.state == GameState::running) {
        // Read after the turn above. On a frame that both 17 and 23 divide, such as 0 or 391, the
        // heading asked for here already follows that turn.
        const SnakeGame::Cell next = SnakeGame::moved(g.body.front(), g.pendingHeading());
        // With the head at a wall the next cell can lie outside the grid; the food then stays
        // where it was.
        if (SnakeGame::isInside(next)) g.food = next;
    }
}

// Plays the frames from `from` up to but not including `to`. Calls for 0 to 900 and then 900 to
// 2400 thus use each frame number once, and a restored game picks up the input pattern exactly
// where the saved one stood.
template <class Model, class Inputs>
void playFrames(Model& g, int from, int to, Inputs inputs) {
    for (int f = from; f < to; ++f) {
        inputs(g, f);
        // Steps run from 1/60 s (f % 7 is 0) to about 0.0245 s (f % 7 is 6). They depend on the
        // frame number alone, so both copies get the same uneven steps, bit for bit.
        g.advance(1.0 / 60 + (f % 7) * 0.0013);
    }
}

// Two comparisons for each game. Encoding right after decoding shows that what was written is read
// back unchanged. Playing both copies on for 1500 or 1700 more frames shows that the snapshot
// holds all that the later play depends on: a value left out of it would pass the first comparison
// and only show in the second.
TEST(ShooterSnakeSave, SavedGamesContinueWithIdenticalBytes) {
    // The last seed has its top bit set, so it lies above the range of a signed 64-bit number.
    for (std::uint64_t seed : {1ull, 42ull, 0xFEDCBA9876543210ull}) {
        ShooterGame shooter(seed);
        shooter.newGame();
        shooter.wavesCleared = 5;  // dives and faster volleys
        playFrames(shooter, 0, 900, shooterInputs);
        const std::string saved = shooter.encode();
        ShooterGame restored = ShooterGame::decode(saved);
        EXPECT_EQ(restored.encode(), saved) << seed;
        playFrames(shooter, 900, 2400, shooterInputs);
        playFrames(restored, 900, 2400, shooterInputs);
        EXPECT_EQ(restored.encode(), shooter.encode()) << seed;

        SnakeGame snake(seed);
        snake.newGame();
        playFrames(snake, 0, 700, snakeInputs);
        const std::string snakeSaved = snake.encode();
        SnakeGame snakeRestored = SnakeGame::decode(snakeSaved);
        EXPECT_EQ(snakeRestored.encode(), snakeSaved) << seed;
        playFrames(snake, 700, 2400, snakeInputs);
        playFrames(snakeRestored, 700, 2400, snakeInputs);
        EXPECT_EQ(snakeRestored.encode(), snake.encode()) << seed;
        // Two snakes that never got anywhere would also encode alike, so the run has to have eaten
        // something for the comparison to mean much.
        EXPECT_GT(snake.foodsEaten, 0) << "the run went somewhere";
    }
}

// The same promise one level up, through saveData() and restore(). A running game comes back
// paused, so the comparisons have to allow for that one change.
TEST(ShooterSnakeSave, SessionsResumeThroughTheirSlotPausedAndExact) {
    ShooterSession shooter(7);
    shooter.setLayoutWidth(380);
    shooter.perform(GameControlAction::start);
    for (int i = 0; i < 300; ++i) shooter.tick(1.0 / 60, true);
    const files::Bytes slot = shooter.saveData();
    // Seeded differently on purpose: the two saves can only agree at the end if the generator's
    // state comes from the slot and not from the constructor.
    ShooterSession again(99);
    // The same width as the first session, so that the layout cannot be what sets the two saves
    // apart.
    again.setLayoutWidth(380);
    again.restore(slot);
    EXPECT_EQ(again.state(), GameState::paused);
    again.perform(GameControlAction::resume);
    // The restored session came back paused and was resumed. The one that went on takes the same
    // two steps, so that anything pausing or resuming changes is changed in both.
    shooter.perform(GameControlAction::pause);
    shooter.perform(GameControlAction::resume);
    for (int i = 0; i < 300; ++i) {
        shooter.tick(1.0 / 60, true);
        again.tick(1.0 / 60, true);
    }
    EXPECT_EQ(again.saveData(), shooter.saveData());

    SnakeSession snake(7);
    snake.perform(GameControlAction::start);
    for (int i = 0; i < 200; ++i) snake.tick(1.0 / 60, true);
    SnakeSession snakeAgain(1);
    snakeAgain.restore(snake.saveData());
    EXPECT_EQ(snakeAgain.state(), GameState::paused);
    // The expected bytes come from a decoded copy that is then paused. This compares the whole
    // game, where a look at the state alone would miss other fields; the running session itself is
    // left untouched.
    EXPECT_EQ(snakeAgain.game().encode(), [&] {
        SnakeGame copy = SnakeGame::decode(snake.game().encode());
        copy.pause();
        return copy.encode();
    }());
    // A new best after the restore still reaches the host.
    std::int64_t told = -1;
    // Attached only after the restore, so `told` can only come from what happens from here on; -1
    // remains if the callback never runs.
    snakeAgain.onNewBest = [&](std::int64_t b) { told = b; };
    snakeAgain.perform(GameControlAction::resume);
    // Five above the old best, so the run is a record when it ends.
    snakeAgain.game().score = snakeAgain.game().best + 5;
    // The head is in the last column, x 29, and heads right, so its next step leaves the grid and
    // ends the run.
    snakeAgain.game().body = {{29, 4}, {28, 4}};
    snakeAgain.game().heading = SnakeGame::Direction::right;
    // A turn still waiting in the queue could steer the head away from the wall.
    snakeAgain.game().turnQueue.clear();
    for (int i = 0; i < 30; ++i) snakeAgain.tick(1.0 / 60, true);
    EXPECT_EQ(snakeAgain.state(), GameState::dead);
    EXPECT_EQ(told, snakeAgain.game().best);
}

// Pins the written form: the names and order of the keys, the shape of rectangles, cells and
// directions, and that empty optionals are left out instead of being written as null.
TEST(ShooterSnakeSave, SnapshotKeysInOrderAndOptionalsLeftOut) {
    // With all four optionals set there are 34 keys.
    const std::vector<std::string> shooterKeys{
        "state",       "score",       "best",           "didBeatBest", "lives",      "wavesCleared", "court",
        "shipX",       "enemies",     "formationOffset", "marchDirection", "marchFrame", "playerShots", "enemyShots",
        "pops",        "bunkerCells", "saucer",         "saucerDirection", "saucerDone", "dive",       "spawnTimer",
        "time",        "phaseBannerAge", "buddySquash", "buddySquint", "buddyHop",   "blink",        "marchTimer",
        "fireTimer",   "saucerTimer", "diveTimer",      "autoFireTimer", "accumulatedTime", "rng"};
    ShooterGame shooter(3);
    // From here to the hop, the four optionals are filled so that their keys take their places in
    // the list.
    shooter.saucer = Rect(10, 112, 14, 6);
    shooter.dive = ShooterGame::Dive{{2, 0}, 5, 40, 0.3};
    shooter.phaseBannerAge = 0.5;
    shooter.buddy.hop = 0.1;
    std::vector<std::string> keys;
    // An ordered_json keeps the order in which keys were added, where a plain json would sort
    // them. It is held in a variable because items() only refers to it, and a temporary could be
    // gone before the loop runs.
    const nlohmann::ordered_json shooterJson = shooter.toJson();
    for (const auto& item : shooterJson.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, shooterKeys);
    // Values are compared through plain json, where key order plays no part. A rectangle is
    // written as [[x, y], [width, height]].
    const nlohmann::json full = nlohmann::json::parse(shooter.encode());
    EXPECT_EQ(full["saucer"], nlohmann::json::parse("[[10,112],[14,6]]"));
    EXPECT_EQ(full["dive"]["enemy"], nlohmann::json::parse(R"({"column":2,"row":0})"));
    EXPECT_EQ(full["court"], nlohmann::json::parse("[320,120]"));

    const nlohmann::json plain = nlohmann::json::parse(ShooterGame(3).encode());
    // The 34 keys less the four empty optionals.
    EXPECT_EQ(plain.size(), 30u);
    for (const char* optional : {"saucer", "dive", "phaseBannerAge", "buddyHop"}) EXPECT_FALSE(plain.contains(optional));

    const std::vector<std::string> snakeKeys{
        "state", "score",     "best",      "didBeatBest", "lives",    "foodsEaten", "body",   "heading",   "turnQueue",
        "food",  "foodIsGold", "foodAge",  "twist",       "wallTimer", "holdTimer", "growPending", "time",
        "phaseBannerAge", "buddySquash", "buddySquint", "buddyHop", "blink", "tickAccumulator", "accumulatedTime",
        "foodHopCounter", "rng"};
    SnakeGame snake(4);
    snake.newGame();
    snake.twist = SnakeGame::Twist::narrowWalls;
    snake.phaseBannerAge = 0.2;
    snake.buddy.hop = 0.1;
    // One queued turn, so that the form of an element can be checked below.
    snake.turnQueue = {SnakeGame::Direction::up};
    keys.clear();
    const nlohmann::ordered_json snakeJson = snake.toJson();
    for (const auto& item : snakeJson.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, snakeKeys);
    const nlohmann::json s = nlohmann::json::parse(snake.encode());
    // A direction or a twist is an object with one key, its name, holding an empty object. A plain
    // string such as "up" is refused on decoding.
    EXPECT_EQ(s["heading"], nlohmann::json::parse(R"({"right":{}})"));
    EXPECT_EQ(s["turnQueue"], nlohmann::json::parse(R"([{"up":{}}])"));
    EXPECT_EQ(s["twist"], nlohmann::json::parse(R"({"narrowWalls":{}})"));
    EXPECT_EQ(s["body"][0], nlohmann::json::parse(R"({"x":15,"y":4})"));
    // Emptying the four optionals takes the 26 keys down to 22.
    snake.food.reset();
    snake.twist.reset();
    snake.phaseBannerAge.reset();
    snake.buddy.hop.reset();
    EXPECT_EQ(nlohmann::json::parse(snake.encode()).size(), 22u);
}

// Generator states need all 64 bits. As a double, 0x8000000000000001 would round to 2^63 and lose
// its last bit; as a signed number it would turn negative.
TEST(ShooterSnakeSave, GeneratorStatesAboveTwoToThe63Survive) {
    ShooterGame shooter(0xFFFFFFFFFFFFFFF1ull);
    EXPECT_EQ(ShooterGame::decode(shooter.encode()).rng, shooter.rng);
    SnakeGame snake(0x8000000000000001ull);
    EXPECT_EQ(SnakeGame::decode(snake.encode()).rng, snake.rng);
}

// A payload edited at one key; null removes it.
std::string edited(const std::string& json, const std::string& key, const nlohmann::json& value) {
    // Parsed as ordered_json so that the other keys keep their order. A key that is not there yet,
    // such as the saucer of a new game, is added at the end, and erasing an absent key does
    // nothing.
    nlohmann::ordered_json o = nlohmann::ordered_json::parse(json);
    if (value.is_null()) {
        o.erase(key);
    } else {
        o[key] = value;
    }
    return o.dump();
}

// Each case changes one key of an otherwise valid payload, so a refusal can only come from that
// key. These are faults of form: a required key left out, a wrong type, a list too short, an
// unknown name, or an enum object with no key or two.
TEST(ShooterSnakeSave, DecodingRefusesMissingAndMistypedKeys) {
    const std::string shooter = ShooterGame(1).encode();
    const std::string snake = SnakeGame(1).encode();
    struct Case {
        // Also tells which model has to decode the case: the loop compares this address with that
        // of the shooter's payload.
        const std::string* base;
        std::string key;
        // A nullptr becomes JSON null, which edited() takes as a request to remove the key.
        nlohmann::json value;
    };
    const Case cases[] = {
        {&shooter, "score", nullptr},
        {&shooter, "rng", nullptr},
        {&shooter, "court", nlohmann::json::parse("[320]")},
        {&shooter, "enemies", nlohmann::json::parse(R"([{"column":1}])")},
        {&shooter, "saucer", nlohmann::json::parse("[10, 20]")},
        {&shooter, "playerShots", nlohmann::json::parse(R"([{"rect":[[1,2],[2,6]],"speed":"fast"}])")},
        {&shooter, "state", "asleep"},
        {&shooter, "saucerDone", 1},
        {&shooter, "marchFrame", 0.5},
        {&snake, "body", nullptr},
        {&snake, "heading", nlohmann::json::parse(R"({"up":{},"down":{}})")},
        {&snake, "heading", nlohmann::json::parse(R"({})")},
        {&snake, "heading", nlohmann::json::parse(R"({"north":{}})")},
        {&snake, "heading", "up"},
        {&snake, "twist", nlohmann::json::parse(R"({"lava":{}})")},
        {&snake, "turnQueue", nlohmann::json::parse(R"([{"left":{},"right":{}}])")},
        {&snake, "foodHopCounter", nullptr},
        {&snake, "food", nlohmann::json::parse(R"({"x":1})")},
    };
    for (const Case& c : cases) {
        const std::string payload = edited(*c.base, c.key, c.value);
        if (c.base == &shooter) {
            EXPECT_THROW(ShooterGame::decode(payload), SnapshotDecodeError) << c.key << " " << c.value;
        } else {
            EXPECT_THROW(SnakeGame::decode(payload), SnapshotDecodeError) << c.key << " " << c.value;
        }
    }
    // Only the wording is checked here; that this payload throws is already checked by the loop
    // above.
    try {
        SnakeGame::decode(edited(snake, "heading", nlohmann::json::parse(R"({"up":{},"down":{}})")));
    } catch (const SnapshotDecodeError& e) {
        EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
    }
    // Optional keys may be missing.
    for (const char* key : {"food", "twist", "phaseBannerAge", "buddyHop"})
        EXPECT_NO_THROW(SnakeGame::decode(edited(snake, key, nullptr))) << key;
}

// One change to a valid save, and whether the gate should still let it through.
struct GateCase {
    std::string name;
    std::function<void(nlohmann::ordered_json&)> edit;
    bool restores;
};

// Every case edits a fresh copy of the base, so changes never add up. The payload goes through
// decodeArcadeSave() and not the model's own decode(): the edited values are mostly well formed
// but out of range, and the error expected is ArcadeRestoreError.
template <class Model>
void expectGate(const Model& base, const std::vector<GateCase>& cases) {
    for (const GateCase& c : cases) {
        nlohmann::ordered_json o = base.toJson();
        c.edit(o);
        const files::Bytes payload = bytesOf(o.dump());
        if (c.restores) {
            EXPECT_NO_THROW((void)decodeArcadeSave<Model>(payload)) << c.name;
        } else {
            EXPECT_THROW((void)decodeArcadeSave<Model>(payload), ArcadeRestoreError) << c.name;
        }
    }
}

// std::to_string writes six decimals, so rect(10, 20, 2, 6) becomes
// [[10.000000,20.000000],[2.000000,6.000000]]. The cases with huge values spell out their JSON
// instead.
nlohmann::ordered_json rect(double x, double y, double w, double h) {
    return nlohmann::ordered_json::parse("[[" + std::to_string(x) + "," + std::to_string(y) + "],[" +
                                         std::to_string(w) + "," + std::to_string(h) + "]]");
}

TEST(ShooterSnakeSave, ShooterRestoreGate) {
    ShooterGame base(5);
    base.newGame();
    using J = nlohmann::ordered_json;
    // A list with one shot. Cases that need many shots take its element 0 and repeat it.
    auto shots = [](J r) {
        J list = J::array();
        list.push_back(J{{"rect", r}, {"speed", 280}});
        return list;
    };
    auto many = [](int n, J item) {
        J list = J::array();
        for (int i = 0; i < n; ++i) list.push_back(item);
        return list;
    };
    // Cells in a row at y 9, with x from 0 to n - 1. Even 1000 of them stay well inside the
    // coordinates the gate accepts, so that case is refused for its count.
    auto cells = [](int n) {
        J list = J::array();
        for (int i = 0; i < n; ++i) list.push_back(J{{"x", i}, {"y", 9}});
        return list;
    };
    // Most limits are tried from both sides. Some include their end value: a score of 10^12 passes
    // and one more does not, and courts from 100 × 50 to 4000 × 2000 pass. Others leave it out: a
    // time of 10^9, a timer of 100 or -100, 100 shots and 1000 cells or pops are all refused.
    // Accumulated time is limited in both directions, as the -0.12 case shows.
    const std::vector<GateCase> cases{
        {"as saved", [](J&) {}, true},
        {"score 10^12", [](J& o) { o["score"] = 1'000'000'000'000; }, true},
        {"score above 10^12", [](J& o) { o["score"] = 1'000'000'000'001; }, false},
        {"negative best", [](J& o) { o["best"] = -1; }, false},
        {"time just below 10^9", [](J& o) { o["time"] = 999'999'999.9; }, true},
        {"time 10^9", [](J& o) { o["time"] = 1e9; }, false},
        {"accumulated 0.11", [](J& o) { o["accumulatedTime"] = 0.11; }, true},
        {"accumulated 0.12", [](J& o) { o["accumulatedTime"] = -0.12; }, false},
        {"march timer 99.9", [](J& o) { o["marchTimer"] = 99.9; }, true},
        {"march timer 100", [](J& o) { o["marchTimer"] = 100; }, false},
        {"auto-fire timer -100", [](J& o) { o["autoFireTimer"] = -100; }, false},
        {"spawn timer 100", [](J& o) { o["spawnTimer"] = 100; }, false},
        {"court 100 × 50", [](J& o) { o["court"] = J::array({100, 50}); }, true},
        {"court 99.9 wide", [](J& o) { o["court"] = J::array({99.9, 120}); }, false},
        {"court 4000 × 2000", [](J& o) { o["court"] = J::array({4000, 2000}); }, true},
        {"court 2001 high", [](J& o) { o["court"] = J::array({320, 2001}); }, false},
        {"two lives", [](J& o) { o["lives"] = 2; }, false},
        {"no lives", [](J& o) { o["lives"] = 0; }, true},
        {"negative waves", [](J& o) { o["wavesCleared"] = -1; }, false},
        {"waves 10^9", [](J& o) { o["wavesCleared"] = 1'000'000'000; }, true},
        {"ship far away", [](J& o) { o["shipX"] = 10000; }, false},
        {"enemy column 8", [](J& o) { o["enemies"] = J::parse(R"([{"column":8,"row":0}])"); }, false},
        {"enemy row 5", [](J& o) { o["enemies"] = J::parse(R"([{"column":0,"row":5}])"); }, false},
        {"enemy row -1", [](J& o) { o["enemies"] = J::parse(R"([{"column":0,"row":-1}])"); }, false},
        {"99 player shots", [&](J& o) { o["playerShots"] = many(99, shots(rect(10, 20, 2, 6))[0]); }, true},
        {"100 enemy shots", [&](J& o) { o["enemyShots"] = many(100, shots(rect(10, 20, 2, 5))[0]); }, false},
        {"999 bunker cells", [&](J& o) { o["bunkerCells"] = cells(999); }, true},
        {"1000 bunker cells", [&](J& o) { o["bunkerCells"] = cells(1000); }, false},
        {"999 pops", [&](J& o) { o["pops"] = many(999, J{{"rect", rect(1, 1, 12, 8)}, {"row", 0}, {"age", 0}}); }, true},
        {"1000 pops", [&](J& o) { o["pops"] = many(1000, J{{"rect", rect(1, 1, 12, 8)}, {"row", 0}, {"age", 0}}); }, false},
        // Coordinates that a drawing would turn into whole points must stay in range.
        {"shot at 9999", [&](J& o) { o["playerShots"] = shots(rect(9999, -9999, 2, 6)); }, true},
        {"shot at 1e300", [&](J& o) { o["playerShots"] = shots(J::parse("[[1e300,20],[2,6]]")); }, false},
        {"shot 1e19 high", [&](J& o) { o["enemyShots"] = shots(J::parse("[[10,20],[2,1e19]]")); }, false},
        {"shot speed 1e19", [&](J& o) { o["enemyShots"] = J::parse(R"([{"rect":[[1,2],[2,5]],"speed":-1e19}])"); }, false},
        {"bunker cell at 9999", [](J& o) { o["bunkerCells"] = J::parse(R"([{"x":9999,"y":-9999}])"); }, true},
        {"bunker cell at 2^62", [](J& o) { o["bunkerCells"] = J::parse(R"([{"x":4611686018427387904,"y":9}])"); }, false},
        {"bunker cell at -2^63", [](J& o) { o["bunkerCells"] = J::parse(R"([{"x":1,"y":-9223372036854775808}])"); }, false},
        {"pop at -1e20", [](J& o) { o["pops"] = J::parse(R"([{"rect":[[-1e20,3],[12,8]],"row":0,"age":0}])"); }, false},
    };
    expectGate(base, cases);
}

TEST(ShooterSnakeSave, SnakeRestoreGate) {
    SnakeGame base(5);
    base.newGame();
    using J = nlohmann::ordered_json;
    // Fills the grid row by row, 30 cells to a row: cell 29 is (29, 0), cell 30 is (0, 1) and cell
    // 299 is (29, 9). No cell repeats up to n = 300.
    auto body = [](int n) {
        J list = J::array();
        for (int i = 0; i < n; ++i) list.push_back(J{{"x", i % 30}, {"y", i / 30}});
        return list;
    };
    // The grid is 30 by 10, so x 29 and y 9 are the last that pass. A time of -0.0 passes because
    // it is not less than zero, while -0.5 is refused. At most two turns may wait, and at most one
    // cell of growth.
    const std::vector<GateCase> cases{
        {"as saved", [](J&) {}, true},
        {"score -1", [](J& o) { o["score"] = -1; }, false},
        {"time -0.5", [](J& o) { o["time"] = -0.5; }, false},
        {"time -0", [](J& o) { o["time"] = J::parse("-0.0"); }, true},
        {"accumulated 0.12", [](J& o) { o["accumulatedTime"] = 0.12; }, false},
        {"tick accumulator 0.99", [](J& o) { o["tickAccumulator"] = 0.99; }, true},
        {"tick accumulator 1", [](J& o) { o["tickAccumulator"] = 1; }, false},
        {"hold 9.9", [](J& o) { o["holdTimer"] = 9.9; }, true},
        {"hold -10", [](J& o) { o["holdTimer"] = -10; }, false},
        {"empty body", [](J& o) { o["body"] = J::array(); }, false},
        {"one cell", [&](J& o) { o["body"] = body(1); }, true},
        {"300 cells", [&](J& o) {
             // A body of 300 covers the whole grid and leaves no free cell for food, so the food
             // is taken out too.
             o["body"] = body(300);
             o.erase("food");
         }, true},
        {"301 cells", [&](J& o) {
             // With all 300 cells taken, one more can only repeat a cell, here (0, 0).
             J b = body(300);
             b.push_back(J{{"x", 0}, {"y", 0}});
             o["body"] = b;
         }, false},
        {"a repeated cell", [](J& o) { o["body"] = J::parse(R"([{"x":3,"y":3},{"x":4,"y":3},{"x":3,"y":3}])"); }, false},
        {"cell at x 30", [](J& o) { o["body"] = J::parse(R"([{"x":30,"y":3}])"); }, false},
        {"cell at y -1", [](J& o) { o["body"] = J::parse(R"([{"x":3,"y":-1}])"); }, false},
        {"cell at x 29, y 9", [](J& o) { o["body"] = J::parse(R"([{"x":29,"y":9}])"); }, true},
        {"no food", [](J& o) { o.erase("food"); }, true},
        {"food at y 10", [](J& o) { o["food"] = J::parse(R"({"x":2,"y":10})"); }, false},
        {"three turns", [](J& o) { o["turnQueue"] = J::parse(R"([{"up":{}},{"left":{}},{"down":{}}])"); }, false},
        {"two turns", [](J& o) { o["turnQueue"] = J::parse(R"([{"up":{}},{"left":{}}])"); }, true},
        {"two lives", [](J& o) { o["lives"] = 2; }, false},
        {"foods 10^9", [](J& o) { o["foodsEaten"] = 1'000'000'000; }, true},
        {"foods above 10^9", [](J& o) { o["foodsEaten"] = 1'000'000'001; }, false},
        {"negative foods", [](J& o) { o["foodsEaten"] = -5; }, false},
        {"grow 1", [](J& o) { o["growPending"] = 1; }, true},
        {"grow 2", [](J& o) { o["growPending"] = 2; }, false},
    };
    expectGate(base, cases);
}

// A game saved while running must not move on by itself when it is loaded, so it comes back
// paused; idle, paused and dead come back as they were.
TEST(ShooterSnakeSave, RunningComesBackPausedOthersKeepTheirState) {
    for (GameState state : {GameState::idle, GameState::running, GameState::paused, GameState::dead}) {
        ShooterGame shooter(2);
        // Set directly, so that all four states can be tried without playing up to them.
        shooter.state = state;
        EXPECT_EQ(decodeArcadeSave<ShooterGame>(bytesOf(shooter.encode())).state,
                  state == GameState::running ? GameState::paused : state);
        SnakeGame snake(2);
        snake.state = state;
        EXPECT_EQ(decodeArcadeSave<SnakeGame>(bytesOf(snake.encode())).state,
                  state == GameState::running ? GameState::paused : state);
    }
    // A refused payload leaves the session's game as it was; malformed JSON keeps the parser's error.
    ShooterSession session(3);
    session.perform(GameControlAction::start);
    const files::Bytes before = session.saveData();
    // Valid JSON of the right type, but out of range: this one is refused by the gate, after
    // decoding.
    EXPECT_THROW(session.restore(bytesOf(edited(session.game().encode(), "lives", 3))), ArcadeRestoreError);
    // Cut off in the middle, so the parser fails first and its own error reaches the caller, not
    // an ArcadeRestoreError.
    EXPECT_THROW(session.restore(bytesOf("{\"state\":")), nlohmann::json::parse_error);
    // Compares the whole slot after both failures. It holds only if restore() replaces the game
    // after the payload has passed every check.
    EXPECT_EQ(session.saveData(), before);
}

// JSON has no form for NaN or infinity, and the library would write null in their place, which
// could not be read back as a number. Encoding therefore has to throw before such a save exists.
TEST(ShooterSnakeSave, NonFiniteValuesAreNeverWritten) {
    ShooterGame shooter(1);
    shooter.shipX = NAN;
    EXPECT_THROW((void)shooter.encode(), std::domain_error);
    SnakeGame snake(1);
    snake.foodAge = INFINITY;
    EXPECT_THROW((void)snake.encode(), std::domain_error);
}

}  // namespace
}  // namespace lumetto
