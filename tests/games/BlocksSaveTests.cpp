/*
 * Checks that a game survives saving and that damaged or out-of-range saves are refused. A
 * scripted autopilot plays a seeded session to get a realistic position, and savedGame() turns
 * that into JSON which the cases edit one field at a time. Refusal is tested in two layers:
 * fromJson() throws when a payload has the wrong shape, and the restore gate turns down
 * well-formed values outside their limits. Other cases fix the key order, the order of the well's
 * cells and what is changed or dropped on loading.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ArcadeSaveFixtures.h"
#include "games/arcade/blocks/BlocksSession.h"

namespace lumetto {
namespace {

using testing::GateCase;
using testing::keyDownEvent;
using testing::keyUpEvent;
using testing::set;

// This stops the build, not just a test, if the game no longer meets what the shared save code
// asks of it.
static_assert(ArcadeSnapshot<BlocksGame>);

// Turns, shifts, drops and restarts on a fixed beat, so two sessions fed the same frames play the same game.
void autopilot(BlocksSession& session, int frame) {
    // Everything here depends on the frame number and the session's own state alone. A random
    // choice or a static counter would make two sessions drift apart.
    if (session.state() == GameState::dead) (void)session.keyDown(keyDownEvent(keys::space));
    if (frame % 20 == 0) (void)session.keyDown(keyDownEvent(frame % 40 == 0 ? keys::up : keys::z));
    // The key goes down at frame 25 of each 50 and up at frame 40. Those 15 frames are 0.25 s at
    // 60 frames a second, longer than the 0.17 s repeat delay, so the repeat timer gets used too.
    // The direction alternates: left at frame 25, d at frame 75.
    if (frame % 50 == 25) (void)session.keyDown(keyDownEvent(frame % 100 == 25 ? keys::left : keys::d));
    if (frame % 50 == 40) {
        // Both keys are released without tracking which one was pressed 15 frames earlier.
        session.keyUp(keyUpEvent(keys::left));
        session.keyUp(keyUpEvent(keys::d));
    }
    if (frame % 90 == 60) (void)session.keyDown(keyDownEvent(keys::down));
    if (frame % 90 == 75) session.keyUp(keyUpEvent(keys::down));
    if (frame % 37 == 0) (void)session.keyDown(keyDownEvent(keys::space));
}

std::unique_ptr<BlocksSession> playedSession(int frames) {
    // The fixed seed and the frame-driven autopilot make each call with the same frame count play
    // the same game.
    auto played = std::make_unique<BlocksSession>(0xC0FFEE);
    BlocksSession& session = *played;
    (void)session.keyDown(keyDownEvent(keys::returnKey));
    // Counting from 1 skips frame 0, on which the turn and the drop would both fall due before the
    // first tick.
    for (int frame = 1; frame <= frames; ++frame) {
        autopilot(session, frame);
        session.tick(1.0 / 60, true);
    }
    return played;
}

nlohmann::json savedGame() {
    // The game is replayed on each call, so a caller gets a payload of its own and may edit it
    // freely.
    return nlohmann::json::parse(playedSession(400)->game().encode());
}

TEST(BlocksSave, SaveAndContinueGivesTheSameBytes) {
    const auto played = playedSession(500);
    BlocksSession& original = *played;
    // With an empty well the comparison below would say little about how cells are saved.
    ASSERT_FALSE(original.game().well.empty()) << "the autopilot settles cells";
    // Pausing has to come before saving. A running game is loaded as paused, so its second save
    // would differ from the first in the state alone.
    original.perform(GameControlAction::pause);
    const files::Bytes saved = original.saveData();

    // The seed differs from the played session's on purpose: equal bytes then have to come from
    // the save, including the generator's state.
    BlocksSession restored(1);
    restored.restore(saved);
    EXPECT_EQ(restored.saveData(), saved) << "save, load, save";
    // Both sessions are resumed before they are fed the same frames, since a paused game does not
    // step and the comparison would pass without testing anything.
    original.perform(GameControlAction::resume);
    restored.perform(GameControlAction::resume);
    testing::expectSameContinuation<BlocksSession>(original, restored, 1200, 20, autopilot);
}

TEST(BlocksSave, KeysInTheModelsOrder) {
    BlocksGame game(3);
    // Empty optional fields may be absent from a save, so these three are given values to make
    // their keys appear in the list.
    game.phaseBannerAge = 0.5;
    game.buddy.hop = 0.1;
    game.lockTimer = 0.2;
    std::vector<std::string> keys;
    // Keep the type as auto. A plain nlohmann::json sorts its keys by name, and copying into one
    // would lose the order being checked.
    const auto json = game.toJson();
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"state", "score", "best", "didBeatBest", "lives", "lines", "well",
                                              "piece", "next", "pops", "holdTimer", "lockTimer", "time",
                                              "phaseBannerAge", "buddySquash", "buddySquint", "buddyHop",
                                              "lastClear", "blink", "bag", "fallAccumulator", "repeatTimer",
                                              "accumulatedTime", "rng"}));
}

TEST(BlocksSave, WellIsWrittenRowByRowWhateverTheOrderItWasFilledIn) {
    BlocksGame a(3), b(3);
    const std::vector<std::pair<BlocksGame::Cell, Tetromino>> cells = {
        {{9, 0}, Tetromino::i}, {{0, 1}, Tetromino::s}, {{0, 0}, Tetromino::l}, {{4, 0}, Tetromino::o}};
    // One game is filled forwards and the other backwards, so equal text shows that the order of
    // insertion leaves no trace.
    for (const auto& [cell, kind] : cells) a.well[cell] = kind;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) b.well[it->first] = it->second;
    EXPECT_EQ(a.encode(), b.encode());
    // The well is one flat array in which a cell is followed by its kind, so two entries describe
    // one settled cell. A kind is an object with a single key and an empty object as its value.
    EXPECT_EQ(a.toJson()["well"].dump(),
              R"([{"x":0,"y":0},{"l":{}},{"x":4,"y":0},{"o":{}},{"x":9,"y":0},{"i":{}},{"x":0,"y":1},{"s":{}}])");
}

TEST(BlocksSave, OptionalFieldsAndDecodeFailures) {
    nlohmann::json saved = savedGame();
    // A missing optional key is read as an empty value, not as an error, unlike the required keys
    // in the failures below.
    for (const char* key : {"piece", "lockTimer", "phaseBannerAge", "buddyHop"}) saved.erase(key);
    const BlocksGame game = BlocksGame::fromJson(saved);
    EXPECT_FALSE(game.piece || game.lockTimer || game.phaseBannerAge || game.buddy.hop);

    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
    };
    // These payloads are wrong in shape or type, not in range. For instance, the odd-length well
    // holds a cell with no kind after it, and 0.5 cannot become a whole column.
    const Case failures[] = {
        {"no score", [](nlohmann::json& j) { j.erase("score"); }},
        {"no rng", [](nlohmann::json& j) { j.erase("rng"); }},
        {"score as text", set("/score", "3")},
        {"unknown state", set("/state", "over")},
        {"two kinds", set("/next", {{"i", nlohmann::json::object()}, {"o", nlohmann::json::object()}})},
        {"unknown kind", set("/next", {{"q", nlohmann::json::object()}})},
        {"well of odd length", set("/well", nlohmann::json::array({{{"x", 0}, {"y", 0}}}))},
        {"fractional cell", set("/well", nlohmann::json::parse(R"([{"x":0.5,"y":0},{"i":{}}])"))},
    };
    for (const auto& c : failures) {
        // A fresh payload for each case keeps one edit from causing the next case's failure.
        nlohmann::json payload = savedGame();
        c.edit(payload);
        EXPECT_THROW(BlocksGame::fromJson(payload), SnapshotDecodeError) << c.name;
    }
}

TEST(BlocksSave, TwoKindsInOnePieceNameTheError) {
    nlohmann::json payload = savedGame();
    payload["next"] = {{"i", nlohmann::json::object()}, {"o", nlohmann::json::object()}};
    // A plain try block is used because the text of the error matters here, not just its type.
    // FAIL() covers the path on which nothing is thrown.
    try {
        (void)BlocksGame::fromJson(payload);
        FAIL();
    } catch (const SnapshotDecodeError& e) {
        EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
    }
}

TEST(BlocksSave, RestoreGateBounds) {
    // Cells fill ten columns row by row from y0: with y0 = 0, the 220th (n = 219) is at column 9,
    // row 21.
    auto cells = [](int count, int y0) {
        nlohmann::json well = nlohmann::json::array();
        for (int n = 0; n < count; ++n) {
            well.push_back({{"x", n % 10}, {"y", y0 + n / 10}});
            well.push_back({{"t", nlohmann::json::object()}});
        }
        return well;
    };
    auto piece = [](int rotation, int x, int y) {
        return nlohmann::json{{"kind", {{"l", nlohmann::json::object()}}},
                              {"rotation", rotation},
                              {"origin", {{"x", x}, {"y", y}}}};
    };
    auto pops = [](int count) {
        nlohmann::json list = nlohmann::json::array();
        // Rows wrap at 18 to stay inside the well, so the nineteenth flash repeats row 0 and only
        // the length of the list can be at fault.
        for (int n = 0; n < count; ++n) list.push_back({{"row", n % 18}, {"age", 0.01}});
        return list;
    };
    auto bag = [](int count) {
        nlohmann::json list = nlohmann::json::array();
        for (int n = 0; n < count; ++n) list.push_back({{"s", nlohmann::json::object()}});
        return list;
    };
    // The last value in each case says whether the save is accepted. Many limits are tested from
    // both sides, and some include their end while others do not: the accumulator may be exactly
    // 0.11, but the fall accumulator must stay below 2 and the repeat timer below 1. Minus zero
    // passes because it compares equal to zero. Cells may lie above the 18 rows of the well, up to
    // row 21.
    testing::expectRestoreGate<BlocksGame>(
        savedGame(),
        {
            {"score at the limit", set("/score", 1'000'000'000'000), true},
            {"score past the limit", set("/score", 1'000'000'000'001), false},
            {"negative best", set("/best", -1), false},
            {"time just below 10^9", set("/time", 999'999'999.9), true},
            {"time at 10^9", set("/time", 1'000'000'000.0), false},
            {"minus zero time", set("/time", -0.0), true},
            {"negative time", set("/time", -0.001), false},
            {"no lives", set("/lives", 0), true},
            {"two lives", set("/lives", 2), false},
            {"negative lives", set("/lives", -1), false},
            {"lines at the limit", set("/lines", 1'000'000'000), true},
            {"lines past the limit", set("/lines", 1'000'000'001), false},
            {"negative lines", set("/lines", -1), false},
            {"220 cells up to row 21", set("/well", cells(220, 0)), true},
            {"a cell on row 21", set("/well", cells(1, 21)), true},
            {"a cell on row 22", set("/well", cells(1, 22)), false},
            {"a cell below the floor", set("/well", nlohmann::json::parse(R"([{"x":3,"y":-1},{"i":{}}])")), false},
            {"a cell in column 10", set("/well", nlohmann::json::parse(R"([{"x":10,"y":0},{"i":{}}])")), false},
            {"a cell in column -1", set("/well", nlohmann::json::parse(R"([{"x":-1,"y":0},{"i":{}}])")), false},
            {"no piece", [](nlohmann::json& j) { j.erase("piece"); }, true},
            {"rotation 3", set("/piece", piece(3, 0, 0)), true},
            {"rotation 4", set("/piece", piece(4, 0, 0)), false},
            {"rotation -1", set("/piece", piece(-1, 0, 0)), false},
            {"origin x -4", set("/piece", piece(0, -4, 0)), true},
            {"origin x -5", set("/piece", piece(0, -5, 0)), false},
            {"origin x 10", set("/piece", piece(0, 10, 0)), true},
            {"origin x 11", set("/piece", piece(0, 11, 0)), false},
            {"origin y -4", set("/piece", piece(0, 0, -4)), true},
            {"origin y -5", set("/piece", piece(0, 0, -5)), false},
            {"origin y 22", set("/piece", piece(0, 0, 22)), true},
            {"origin y 23", set("/piece", piece(0, 0, 23)), false},
            {"18 flashes", set("/pops", pops(18)), true},
            {"19 flashes", set("/pops", pops(19)), false},
            {"accumulator at 0.11", set("/accumulatedTime", 0.11), true},
            {"accumulator past 0.11", set("/accumulatedTime", 0.1101), false},
            {"accumulator at -0.11", set("/accumulatedTime", -0.11), true},
            {"fall accumulator below 2", set("/fallAccumulator", 1.999), true},
            {"fall accumulator at 2", set("/fallAccumulator", 2.0), false},
            {"fall accumulator at -2", set("/fallAccumulator", -2.0), false},
            {"repeat timer below 1", set("/repeatTimer", 0.999), true},
            {"repeat timer at 1", set("/repeatTimer", 1.0), false},
            {"repeat timer at -1", set("/repeatTimer", -1.0), false},
            {"seven in the bag", set("/bag", bag(7)), true},
            {"eight in the bag", set("/bag", bag(8)), false},
        });
}

TEST(BlocksSave, APieceLockedAboveTheWellSavesWhatItsOwnCheckAccepts) {
    // The highest a piece can lock: an i standing on a full column 0 after a lift, its top cell on row 21.
    BlocksSession session(5);
    session.perform(GameControlAction::start);
    BlocksGame& game = session.game();
    // Column 0 is filled in rows 0 to 17, so the upright i, whose column is origin.x + 2 = 0,
    // stands on rows 18 to 21. Lowering the gate's row limit below 21 would make this finished
    // game impossible to load.
    for (std::int64_t y = 0; y < BlocksGame::wellHeight; ++y) game.well[BlocksGame::Cell{0, y}] = Tetromino::j;
    game.piece = BlocksGame::Piece{Tetromino::i, 1, BlocksGame::Cell{-2, 18}};
    game.hardDrop();
    ASSERT_EQ(game.state, GameState::dead);
    ASSERT_TRUE(game.well.contains(BlocksGame::Cell{0, 21}));
    BlocksSession restored(6);
    // The session refuses a bad save by throwing, so this line is the actual check that the gate
    // accepts it.
    ASSERT_NO_THROW(restored.restore(session.saveData()));
    EXPECT_EQ(restored.saveData(), session.saveData());
    EXPECT_EQ(restored.state(), GameState::dead) << "a finished game comes back finished";
}

TEST(BlocksSave, RunningComesBackPausedWithoutCallbacks) {
    const auto session = playedSession(100);
    ASSERT_EQ(session->state(), GameState::running);
    const BlocksGame restored = decodeArcadeSave<BlocksGame>(session->saveData());
    // The change from running to paused happens while decoding, without a session being involved.
    EXPECT_EQ(restored.state, GameState::paused);
    // The callback is not part of the save, so a decoded game has none until someone sets it
    // again.
    EXPECT_FALSE(restored.onNewBest);
}

TEST(BlocksSave, AGeneratorStateAboveTwoToTheSixtyThreeSurvives) {
    nlohmann::json payload = savedGame();
    // The value is 2^64 - 59. A signed 64-bit integer cannot hold it, and a double would round it
    // to 2^64, so it passes only if it is treated as unsigned the whole way.
    payload["rng"] = nlohmann::json::parse(R"({"state":18446744073709551557})");
    const BlocksGame game = decodeArcadeSave<BlocksGame>(testing::payloadBytes(payload));
    EXPECT_EQ(game.rng.state, 18446744073709551557ull);
    // Writing is checked as text, since a number in exponent form would no longer contain these
    // digits.
    EXPECT_NE(game.encode().find("18446744073709551557"), std::string::npos);
}

}  // namespace
}  // namespace lumetto
