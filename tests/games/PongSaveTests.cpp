/*
 * Checks that a Pong game survives saving: its bytes, restored into another session, give the same
 * bytes and the same further play, the JSON keys keep a fixed order, and values out of range are
 * refused. A scripted player drives a session for a set number of frames, and the tests compare
 * the resulting save or patch single fields of it before decoding. The last tests deal with
 * numbers: a court too small for its ball must not lead to NaN, and a NaN already in the game must
 * make saving throw.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ArcadeSaveFixtures.h"
#include "games/arcade/pong/PongSession.h"

namespace lumetto {
namespace {

using testing::keyDownEvent;
using testing::keyUpEvent;
using testing::set;

static_assert(ArcadeSnapshot<PongGame>);

// Chases the ball with the arrow keys, a little behind so points are won and lost, and starts again after a
// lost game.
void autopilot(PongSession& session, int frame) {
    const PongGame& game = session.game();
    if (game.state == GameState::dead) (void)session.keyDown(keyDownEvent(keys::returnKey));
    // The aim point moves from 9 above the ball to 9 below it every 150 frames, 2.5 seconds at 60
    // frames a second. With ball and player both at 40, off is 9 in the first half, which presses
    // up, and -9 in the second, which presses s; within 2 of the aim neither is pressed.
    const double off = game.ballCenter.y - game.playerY + (frame % 300 < 150 ? 9 : -9);
    // Both keys are released first, so a direction held since the last frame cannot stay down
    // beside the new one.
    session.keyUp(keyUpEvent(keys::up));
    session.keyUp(keyUpEvent(keys::s));
    if (off > 2) (void)session.keyDown(keyDownEvent(keys::up));
    if (off < -2) (void)session.keyDown(keyDownEvent(keys::s));
}

std::unique_ptr<PongSession> playedSession(int frames) {
    auto played = std::make_unique<PongSession>(0xFACE);
    PongSession& session = *played;
    session.setLayoutWidth(300);
    (void)session.keyDown(keyDownEvent(keys::space));
    for (int frame = 1; frame <= frames; ++frame) {
        autopilot(session, frame);
        session.tick(1.0 / 60, true);
    }
    return played;
}

// Ten seconds of play, as the game's own JSON. Parsing into nlohmann::json sorts the keys, so
// tests that patch this payload do not depend on key order.
nlohmann::json savedGame() { return nlohmann::json::parse(playedSession(600)->game().encode()); }

TEST(PongSave, SaveAndContinueGivesTheSameBytes) {
    const auto played = playedSession(1200);
    PongSession& original = *played;
    ASSERT_GT(original.game().rally, 0) << "the ball is in play";
    original.perform(GameControlAction::pause);
    const files::Bytes saved = original.saveData();
    // Built with another argument than the played session, so matching play afterwards has to come
    // from the restored bytes.
    PongSession restored(1);
    restored.setLayoutWidth(300);
    restored.restore(saved);
    EXPECT_EQ(restored.saveData(), saved) << "save, load, save";
    original.perform(GameControlAction::resume);
    restored.perform(GameControlAction::resume);
    testing::expectSameContinuation<PongSession>(original, restored, 2400, 15, autopilot);
}

TEST(PongSave, KeysInTheModelsOrder) {
    PongGame game(3);
    // This age is optional; it gets a value here so that its key has one to carry, and is emptied
    // again further down.
    game.longRallyAge = 0.2;
    game.phaseBannerAge = 0.5;
    game.buddy.hop = 0.1;
    std::vector<std::string> keys;
    // Kept in a variable because items() refers to the object: looping over game.toJson().items()
    // directly could leave the loop reading a destroyed temporary.
    const auto json = game.toJson();
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"state", "score", "best", "didBeatBest", "lives", "court", "playerY",
                                              "opponentY", "ballCenter", "ballVelocity", "ballSize", "serveTimer",
                                              "serveDirection", "rally", "longRallyAge", "time", "phaseBannerAge",
                                              "buddySquash", "buddySquint", "buddyHop", "blink", "opponentTarget",
                                              "opponentReactionTimer", "accumulatedTime", "rng"}));
    game.longRallyAge.reset();
    EXPECT_FALSE(PongGame::decode(game.encode()).longRallyAge);
}

TEST(PongSave, RestoreGateBounds) {
    // Each row patches one place in a good save and says whether it may load. Score and court
    // limits are themselves allowed, while positions must stay inside ±10000, timers inside ±10
    // and the ball size between 0 and 100, with the ends refused.
    testing::expectRestoreGate<PongGame>(
        savedGame(),
        {
            {"score at the limit", set("/score", 1'000'000'000'000), true},
            {"score past the limit", set("/score", 1'000'000'000'001), false},
            {"negative best", set("/best", -1), false},
            {"time just below 10^9", set("/time", 999'999'999.9), true},
            {"negative time", set("/time", -0.5), false},
            {"smallest court", set("/court", {100, 50}), true},
            {"court too narrow", set("/court", {99.9, 50}), false},
            {"court too low", set("/court", {100, 49.9}), false},
            {"largest court", set("/court", {4000, 2000}), true},
            {"court too wide", set("/court", {4000.1, 96}), false},
            {"court too high", set("/court", {320, 2000.1}), false},
            {"ball far out", set("/ballCenter", {9999.9, -9999.9}), true},
            {"ball too far", set("/ballCenter", {0, 10000}), false},
            {"ball too fast", set("/ballVelocity", {-10000, 0}), false},
            {"ball of size 0", set("/ballSize", 0), false},
            {"ball of size 99.9", set("/ballSize", 99.9), true},
            {"ball of size 100", set("/ballSize", 100), false},
            {"no lives", set("/lives", 0), true},
            {"four lives", set("/lives", 4), false},
            {"negative lives", set("/lives", -1), false},
            {"player far out", set("/playerY", 9999.9), true},
            {"player too far", set("/playerY", 10000), false},
            {"opponent too far", set("/opponentY", -10000), false},
            {"accumulator at 0.11", set("/accumulatedTime", 0.11), true},
            {"accumulator past 0.11", set("/accumulatedTime", 0.111), false},
            {"reaction timer below 10", set("/opponentReactionTimer", 9.99), true},
            {"reaction timer at 10", set("/opponentReactionTimer", 10.0), false},
            {"reaction timer at -10", set("/opponentReactionTimer", -10.0), false},
            {"serve timer below 10", set("/serveTimer", -9.99), true},
            {"serve timer at 10", set("/serveTimer", 10.0), false},
        });
}

TEST(PongSave, ARestoredTinyCourtPlaysOnWithoutNaN) {
    // The smallest court the gate lets through with the largest ball: no room between the walls.
    nlohmann::json payload = savedGame();
    payload["court"] = {100, 50};
    // A ball of 99.9 in a height of 50 leaves 50 - 99.9 = -49.9 for its travel, so a range
    // computed from the walls has its ends swapped.
    payload["ballSize"] = 99.9;
    payload["ballCenter"] = {30, 25};
    payload["ballVelocity"] = {200, 0};
    payload["serveTimer"] = 0;
    // Shorter than one step of 1/240, about 0.0042 seconds, so the timer can run out at once and
    // bring the opponent's targeting into the test.
    payload["opponentReactionTimer"] = 0.001;
    PongGame game = decodeArcadeSave<PongGame>(testing::payloadBytes(payload));
    game.resume();
    for (int n = 0; n < 240 && game.state == GameState::running; ++n) {
        game.step(1.0 / 240);
        ASSERT_TRUE(std::isfinite(game.opponentTarget)) << n;
        // Encoding also covers the other saved numbers, since a NaN makes saving throw, as the
        // next test shows for the session.
        ASSERT_NO_THROW((void)game.encode()) << n;
    }
}

TEST(PongSave, NonFiniteValuesAreNeverWritten) {
    PongSession session(2);
    session.game().opponentTarget = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW((void)session.saveData(), std::domain_error);
}

}  // namespace
}  // namespace lumetto
