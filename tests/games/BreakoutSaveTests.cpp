/*
 * Plays breakout through a session with a simple key-driven player and checks that the saved bytes
 * survive a round trip and that both copies then play on alike. Played games also give realistic
 * JSON, in which single fields are overwritten before decoding. From there the tests fix the order
 * and form of the written keys, the range the restore accepts for a field, and the refusal to
 * write non-finite numbers. A session gets its seed and width before play starts, and is paused
 * before its bytes are compared with a restored copy.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ArcadeSaveFixtures.h"
#include "games/arcade/breakout/BreakoutSession.h"

namespace lumetto {
namespace {

using testing::keyDownEvent;
using testing::keyUpEvent;
using testing::set;

// Checked at compile time, so a model that stops meeting the concept breaks the build before a
// test can run.
static_assert(ArcadeSnapshot<BreakoutGame>);

// Steers the paddle under the ball with the arrow keys and starts again after a lost game.
void autopilot(BreakoutSession& session, int frame) {
    const BreakoutGame& game = session.game();
    if (game.state == GameState::dead) (void)session.keyDown(keyDownEvent(keys::space));
    // The aim shifts by 6 points every 100 frames, so the ball meets different parts of the
    // paddle. With the ball at 150 and +6, no key is pressed while paddleX is between 153 and 159;
    // with -6, between 141 and 147.
    const double off = game.ballCenter.x - game.paddleX + (frame % 200 < 100 ? 6 : -6);
    // Both arrows are released first, so at most one is held after the call and none while the aim
    // is within 3 points.
    session.keyUp(keyUpEvent(keys::left));
    session.keyUp(keyUpEvent(keys::right));
    if (off < -3) (void)session.keyDown(keyDownEvent(keys::left));
    if (off > 3) (void)session.keyDown(keyDownEvent(keys::right));
}

// The seed, width and key sequence are fixed, so a given frame count describes one particular
// game. The session is returned through a pointer that owns it.
std::unique_ptr<BreakoutSession> playedSession(int frames) {
    auto played = std::make_unique<BreakoutSession>(0xBEEF);
    BreakoutSession& session = *played;
    session.setLayoutWidth(300);
    (void)session.keyDown(keyDownEvent(keys::returnKey));
    for (int frame = 1; frame <= frames; ++frame) {
        autopilot(session, frame);
        session.tick(1.0 / 60, true);
    }
    return played;
}

// Ten seconds of play at 60 frames a second, parsed so that a test can replace single fields and
// leave the others as a real game wrote them.
nlohmann::json savedGame() { return nlohmann::json::parse(playedSession(600)->game().encode()); }

TEST(BreakoutSave, SaveAndContinueGivesTheSameBytes) {
    const auto played = playedSession(900);
    BreakoutSession& original = *played;
    ASSERT_LT(original.game().bricks.size(), 48u) << "the autopilot breaks bricks";
    // A restored game comes back paused, so the original must be paused too or the two saves would
    // differ in their state.
    original.perform(GameControlAction::pause);
    const files::Bytes saved = original.saveData();
    // Another seed than the original's, so the random state has to come from the saved bytes for
    // the two to play on alike.
    BreakoutSession restored(1);
    restored.setLayoutWidth(300);
    restored.restore(saved);
    EXPECT_EQ(restored.saveData(), saved) << "save, load, save";
    original.perform(GameControlAction::resume);
    restored.perform(GameControlAction::resume);
    testing::expectSameContinuation<BreakoutSession>(original, restored, 1800, 15, autopilot);
}

TEST(BreakoutSave, KeysInTheModelsOrderAndValueForms) {
    BreakoutGame game(3);
    game.phaseBannerAge = 0.5;
    game.buddy.hop = 0.1;
    // Listed with column 4 first, while the expected text has column 3 first: the output follows
    // the order of the bricks, not that of the initializer. Each brick is followed by its count in
    // one flat array.
    game.hits = {{BreakoutGame::Brick{4, 3}, 1}, {BreakoutGame::Brick{3, 3}, 2}};
    game.pops = {BreakoutGame::Pop{Rect(4, 108, 25, 8), 3, 0.05}};
    const auto json = game.toJson();
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"state", "score", "best", "didBeatBest", "lives", "boardsCleared",
                                              "court", "paddleX", "ballCenter", "ballVelocity", "ballSize", "bricks",
                                              "hits", "pops", "serveTimer", "rally", "time", "phaseBannerAge",
                                              "buddySquash", "buddySquint", "buddyHop", "blink", "accumulatedTime",
                                              "rng"}));
    // Comparing the dumped text also fixes the number format: 320.0 must not turn into 320, which
    // a comparison of values would let pass.
    EXPECT_EQ(json["court"].dump(), "[320.0,120.0]");
    EXPECT_EQ(json["hits"].dump(), R"([{"column":3,"row":3},2,{"column":4,"row":3},1])");
    EXPECT_EQ(json["pops"].dump(), R"([{"rect":[[4.0,108.0],[25.0,8.0]],"row":3,"age":0.05}])");
    EXPECT_EQ(json["bricks"][0].dump(), R"({"column":0,"row":0})") << "bottom row first";
    // Row 0 fills indices 0 to 11 with its twelve columns, so index 12 is the first brick of row
    // 1.
    EXPECT_EQ(json["bricks"][12].dump(), R"({"column":0,"row":1})");
}

TEST(BreakoutSave, ACrackedBrickComesBackCracked) {
    nlohmann::json payload = savedGame();
    // The second brick keeps the wall from being empty once the first one breaks.
    payload["bricks"] = nlohmann::json::parse(R"([{"column":5,"row":0},{"column":0,"row":3}])");
    payload["hits"] = nlohmann::json::parse(R"([{"column":5,"row":0},1])");
    payload["boardsCleared"] = 0;
    payload["serveTimer"] = 0;
    payload["score"] = 0;
    // Row 0 begins at y = 81. A ball 6 points high centred at 77.8 has its top at 80.8; at 100
    // points a second, one step of 1/240 s lifts it by about 0.42 to 81.2, just into the brick.
    payload["ballCenter"] = {146, 77.8};
    payload["ballVelocity"] = {0, 100};
    BreakoutGame game = decodeArcadeSave<BreakoutGame>(testing::payloadBytes(payload));
    game.resume();
    game.step(1.0 / 240);
    EXPECT_FALSE(game.bricks.contains(BreakoutGame::Brick{5, 0}));
    EXPECT_EQ(game.score, 2) << "double points for the cracked brick of row 0 on board 0";
}

TEST(BreakoutSave, RestoreGateBounds) {
    // Counts along the columns and wraps into the next row, so up to 72 bricks from any start are
    // distinct. From (0, 0), n = 13 gives column 1, row 1.
    auto bricks = [](int count, int column, int row) {
        nlohmann::json list = nlohmann::json::array();
        for (int n = 0; n < count; ++n) list.push_back({{"column", (column + n) % 12}, {"row", (row + n / 12) % 6}});
        return list;
    };
    // Builds the flat form the model writes, a brick and then its count, so 72 entries make an
    // array of 144 elements.
    auto hits = [](int count, int value) {
        nlohmann::json list = nlohmann::json::array();
        for (int n = 0; n < count; ++n) {
            list.push_back({{"column", n % 12}, {"row", n / 12}});
            list.push_back(value);
        }
        return list;
    };
    auto pops = [](int count) {
        nlohmann::json list = nlohmann::json::array();
        for (int n = 0; n < count; ++n) list.push_back({{"rect", {{0, 0}, {25, 8}}}, {"row", 0}, {"age", 0.01}});
        return list;
    };
    // Each case replaces one field of an accepted save, so a refusal can be put down to that
    // field. Some limits belong to the range, such as a score of 10^12 or a court of 100 × 50.
    // Others lie outside it: the ball's position and speed stay below 10000 either way, and its
    // size between 0 and 100.
    testing::expectRestoreGate<BreakoutGame>(
        savedGame(),
        {
            {"score at the limit", set("/score", 1'000'000'000'000), true},
            {"negative score", set("/score", -1), false},
            {"best past the limit", set("/best", 1'000'000'000'001), false},
            {"time at 10^9", set("/time", 1'000'000'000.0), false},
            {"smallest court", set("/court", {100, 50}), true},
            {"court too narrow", set("/court", {99.9, 50}), false},
            {"court too low", set("/court", {100, 49.9}), false},
            {"largest court", set("/court", {4000, 2000}), true},
            {"court too wide", set("/court", {4000.1, 120}), false},
            {"court too high", set("/court", {320, 2000.1}), false},
            {"ball far out", set("/ballCenter", {-9999.9, 9999.9}), true},
            {"ball x too far", set("/ballCenter", {10000, 0}), false},
            {"ball y too far", set("/ballCenter", {0, -10000}), false},
            {"ball fast", set("/ballVelocity", {9999.9, -9999.9}), true},
            {"ball too fast", set("/ballVelocity", {0, 10000}), false},
            {"ball of size 0", set("/ballSize", 0), false},
            {"ball of size 99.9", set("/ballSize", 99.9), true},
            {"ball of size 100", set("/ballSize", 100), false},
            {"no lives", set("/lives", 0), true},
            {"three lives", set("/lives", 3), true},
            {"four lives", set("/lives", 4), false},
            {"boards at the limit", set("/boardsCleared", 1'000'000'000), true},
            {"boards past the limit", set("/boardsCleared", 1'000'000'001), false},
            {"negative boards", set("/boardsCleared", -1), false},
            {"paddle far out", set("/paddleX", 9999.9), true},
            {"paddle too far", set("/paddleX", -10000), false},
            {"72 bricks", set("/bricks", bricks(72, 0, 0)), true},
            {"column 11, row 5", set("/bricks", bricks(1, 11, 5)), true},
            {"column 12", set("/bricks", nlohmann::json::parse(R"([{"column":12,"row":0}])")), false},
            {"row 6", set("/bricks", nlohmann::json::parse(R"([{"column":0,"row":6}])")), false},
            {"column -1", set("/bricks", nlohmann::json::parse(R"([{"column":-1,"row":0}])")), false},
            {"72 hit counts", set("/hits", hits(72, 2)), true},
            {"a count of 10", set("/hits", hits(1, 10)), true},
            {"a count of 0", set("/hits", hits(1, 0)), true},
            {"a count of 11", set("/hits", hits(1, 11)), false},
            {"a count of -1", set("/hits", hits(1, -1)), false},
            {"999 flashes", set("/pops", pops(999)), true},
            {"1000 flashes", set("/pops", pops(1000)), false},
            {"accumulator past 0.11", set("/accumulatedTime", 0.111), false},
            {"serve timer below 10", set("/serveTimer", 9.99), true},
            {"serve timer at 10", set("/serveTimer", 10.0), false},
            {"serve timer at -10", set("/serveTimer", -10.0), false},
        });
}

TEST(BreakoutSave, NonFiniteValuesAreNeverWritten) {
    BreakoutSession session(2);
    // The JSON library writes NaN and infinity as null without complaint, so the exception has to
    // come from the model's own check.
    session.game().ballVelocity.x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW((void)session.saveData(), std::domain_error);
    // The speed is made finite again, so the second exception can come from nothing but the
    // infinite width inside the flash.
    session.game().ballVelocity.x = 0;
    session.game().pops = {BreakoutGame::Pop{Rect(0, 0, std::numeric_limits<double>::infinity(), 8), 0, 0}};
    EXPECT_THROW((void)session.saveData(), std::domain_error);
}

}  // namespace
}  // namespace lumetto
