// The shared arcade restore: the bounds on score, best and time, the models' own checks, and the pause.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "games/arcade/runner/Game.h"
#include "games/arcade/ArcadeSnapshot.h"
#include "persistence/SaveTestSupport.h"

namespace lumetto {
namespace {

using savetest::bytes;

// A small model that fills the role, so the restore's own checks can be driven value by value.
struct ProbeModel {
    // Saved as its number, so the order matters: the tests pass 0 for idle, 1 for running and 3
    // for dead.
    enum class State { idle, running, paused, dead };
    State state = State::idle;
    std::int64_t score = 0;
    std::int64_t best = 0;
    double time = 0;
    // Not part of the JSON, so a decoded model has none.
    std::function<void(std::int64_t)> onNewBest;
    // The two flags travel in the JSON and are what the model's own checks answer, so a test can
    // make either one fail while every number stays in range.
    bool restorable = true;
    bool plausible = true;

    static ProbeModel decode(std::string_view json) {
        const auto object = nlohmann::json::parse(json);
        ProbeModel model;
        model.state = static_cast<State>(object.at("state").get<int>());
        model.score = object.at("score").get<std::int64_t>();
        model.best = object.at("best").get<std::int64_t>();
        const auto& time = object.at("time");
        // JSON has no NaN or infinity. A test passes them as the strings "nan" and "inf", which
        // std::stod turns into those values, so they get past the decoder to the check on time.
        model.time = time.is_string() ? std::stod(time.get<std::string>()) : time.get<double>();
        model.restorable = object.at("restorable").get<bool>();
        model.plausible = object.at("plausible").get<bool>();
        return model;
    }
    std::string encode() const {
        return nlohmann::json{{"state", static_cast<int>(state)}, {"score", score}, {"best", best}, {"time", time},
                              {"restorable", restorable}, {"plausible", plausible}}
            .dump();
    }
    bool isRestorable() const { return restorable; }
    bool isPlausible() const { return plausible; }
    void pause() {
        // Other states are left alone, so a dead or idle game doesn't turn into a paused one.
        if (state == State::running) state = State::paused;
    }
};
// Checked when the test is compiled: a model that no longer fits the role stops the build here and
// not deep inside a template.
static_assert(ArcadeSnapshot<ProbeModel>);
static_assert(ArcadeSnapshot<Game>);

// The numbers come as text and go into the JSON unchanged, so a case can hold "-0.0" or a quoted
// "nan" exactly as written. The state is running unless the caller gives another.
std::string probe(std::string_view score, std::string_view best, std::string_view time, bool restorable = true,
                  bool plausible = true, int state = 1) {
    return "{\"state\":" + std::to_string(state) + ",\"score\":" + std::string(score) + ",\"best\":" +
           std::string(best) + ",\"time\":" + std::string(time) + ",\"restorable\":" + (restorable ? "true" : "false") +
           ",\"plausible\":" + (plausible ? "true" : "false") + "}";
}

TEST(ArcadeRestore, BoundsAndChecks) {
    struct Case {
        std::string json;
        bool restores;
    };
    // Score and best may be 0 to 1,000,000,000,000, both ends included. Time starts at 0 and must
    // stay below 1,000,000,000, so that value itself is refused while 999999999.99 passes.
    // Negative zero compares equal to 0 and is accepted. The last two rows have good numbers and
    // fail on one flag each.
    const Case cases[] = {
        {probe("0", "0", "0"), true},
        {probe("1000000000000", "1000000000000", "0"), true},
        {probe("1000000000001", "0", "0"), false},
        {probe("-1", "0", "0"), false},
        {probe("0", "1000000000001", "0"), false},
        {probe("0", "-1", "0"), false},
        {probe("0", "0", "999999999.99"), true},
        {probe("0", "0", "1000000000"), false},
        {probe("0", "0", "-0.0"), true},
        {probe("0", "0", "-0.001"), false},
        {probe("0", "0", "\"nan\""), false},
        {probe("0", "0", "\"inf\""), false},
        {probe("0", "0", "0", false, true), false},
        {probe("0", "0", "0", true, false), false},
    };
    for (const auto& c : cases) {
        if (c.restores) {
            EXPECT_NO_THROW(decodeArcadeSave<ProbeModel>(bytes(c.json))) << c.json;
        } else {
            // Only ArcadeRestoreError counts as a refusal. Another exception type leaves the loop
            // and fails the test, so a mistake in a row's JSON can't pass for a refused save.
            try {
                decodeArcadeSave<ProbeModel>(bytes(c.json));
                ADD_FAILURE() << "restored " << c.json;
            } catch (const ArcadeRestoreError&) {
            }
        }
    }
}

TEST(ArcadeRestore, ARunningGameComesBackPausedAndOthersKeepTheirState) {
    EXPECT_EQ(decodeArcadeSave<ProbeModel>(bytes(probe("5", "9", "3", true, true, 1))).state, ProbeModel::State::paused);
    EXPECT_EQ(decodeArcadeSave<ProbeModel>(bytes(probe("5", "9", "3", true, true, 3))).state, ProbeModel::State::dead);
    EXPECT_EQ(decodeArcadeSave<ProbeModel>(bytes(probe("5", "9", "3", true, true, 0))).state, ProbeModel::State::idle);
}

TEST(ArcadeRestore, MalformedJsonPassesTheDecodersErrorThrough) {
    // Text that ends in the middle of a value fails in decode(), before there is a model to check.
    // The caller gets the parser's own exception, so code that catches only ArcadeRestoreError
    // will not catch this one.
    EXPECT_THROW(decodeArcadeSave<ProbeModel>(bytes("{\"state\":")), nlohmann::json::parse_error);
}

TEST(ArcadeRestore, TheRunnerRoundTripsThroughItsSlotPayload) {
    Game game;
    game.newGame();
    // A constant source of random words makes the frames that follow the same in every run of the
    // test.
    game.randomWord = [] { return std::uint64_t{12345}; };
    // 120 frames of 1/60 s are two seconds of play, enough to move score and time off their
    // starting values before the save.
    for (int i = 0; i < 120; ++i) game.advance(1.0 / 60, 400, 40);
    // The check for paused below means something only if the saved game was still running, so the
    // test stops here if it isn't.
    ASSERT_EQ(game.state, GameState::running);
    const auto payload = encodeArcadeSave(game);
    Game restored = decodeArcadeSave<Game>(payload);
    EXPECT_EQ(restored.state, GameState::paused);
    EXPECT_EQ(restored.score, game.score);
    EXPECT_DOUBLE_EQ(restored.time, game.time);
    // The callback is not restored; whoever takes over the game has to set it again.
    EXPECT_FALSE(restored.onNewBest);

    // One field of a real payload is changed to one above the limit, which shows that the real
    // game is held to the same bound as the small model.
    auto object = nlohmann::json::parse(savetest::text(payload));
    object["score"] = 1'000'000'000'001LL;
    EXPECT_THROW(decodeArcadeSave<Game>(bytes(object.dump())), ArcadeRestoreError);
}

}  // namespace
}  // namespace lumetto
