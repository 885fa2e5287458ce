/*
 * Checks how decodeArcadeSave judges a saved run, using edited copies of one seeded run played by
 * the autopilot. The tests parse that run's text, change or erase a key, turn the result back into
 * bytes and look at the outcome. Values out of bounds must raise ArcadeRestoreError, a lost key
 * SnapshotDecodeError, and broken JSON the parser's own exception.
 */
#include <gtest/gtest.h>

#include "RunnerFixtures.h"
#include "games/arcade/ArcadeJson.h"
#include "games/arcade/ArcadeSnapshot.h"

namespace lumetto {
namespace {

static_assert(ArcadeSnapshot<Game>);

// nlohmann::json sorts object keys, so these bytes don't have the key order encode() writes. The
// cases that restore therefore also show that decoding doesn't depend on order.
files::Bytes bytes(const nlohmann::json& json) {
    const std::string text = json.dump();
    return files::Bytes(text.begin(), text.end());
}

std::string savedRunText() {
    testing::SeededRunner r(12);
    r.game.pressJump();
    for (int i = 0; i < 120; ++i) {
        testing::autopilot(r.game);
        r.game.advance(1.0 / 60, testing::kWidth, testing::kRunnerX);
    }
    return r.game.encode();
}

nlohmann::json savedRun() { return nlohmann::json::parse(savedRunText()); }

TEST(RunnerSave, BoundsOfScoreBestAndTime) {
    struct Case {
        const char* key;
        nlohmann::json value;
        bool restores;
    };
    // The score's upper bound is inclusive, while a time of 1e9 is already refused. Negative zero
    // passes because it compares equal to zero. A runnerY of 0 is a JSON integer, which the
    // floating-point field must accept.
    const Case cases[] = {
        {"score", 1'000'000'000'000, true},
        {"score", 1'000'000'000'001, false},
        {"score", -1, false},
        {"best", 1'000'000'000'000, true},
        {"best", -1, false},
        {"time", 999'999'999.9, true},
        {"time", 1'000'000'000.0, false},
        {"time", -0.001, false},
        {"time", -0.0, true},
        {"runnerY", 0, true},
        {"speed", 0, false},
        {"heldTime", 1.5, false},
        {"accumulatedTime", 0.2, false},
    };
    for (const auto& c : cases) {
        nlohmann::json payload = savedRun();
        payload[c.key] = c.value;
        if (c.restores) {
            EXPECT_NO_THROW(decodeArcadeSave<Game>(bytes(payload))) << c.key << " " << c.value.dump();
        } else {
            EXPECT_THROW(decodeArcadeSave<Game>(bytes(payload)), ArcadeRestoreError)
                << c.key << " " << c.value.dump();
        }
    }
}

TEST(RunnerSave, ObstacleCountAndSize) {
    const nlohmann::json cone = {{"x", 100.0}, {"width", 14.0}, {"height", 18.0}, {"kind", "cone"}, {"rotation", 0}};
    nlohmann::json payload = savedRun();
    payload["obstacles"] = nlohmann::json::array();
    for (int i = 0; i < 99; ++i) payload["obstacles"].push_back(cone);
    EXPECT_EQ(decodeArcadeSave<Game>(bytes(payload)).obstacles.size(), 99u);
    payload["obstacles"].push_back(cone);
    EXPECT_THROW(decodeArcadeSave<Game>(bytes(payload)), ArcadeRestoreError);
    // Back to a single obstacle, so that only the zero width can cause the refusal, not the count.
    payload["obstacles"] = nlohmann::json::array({cone});
    payload["obstacles"][0]["width"] = 0;
    EXPECT_THROW(decodeArcadeSave<Game>(bytes(payload)), ArcadeRestoreError);
}

TEST(RunnerSave, RunningComesBackPausedOthersKeepTheirState) {
    const std::pair<const char*, GameState> cases[] = {{"running", GameState::paused},
                                                         {"paused", GameState::paused},
                                                         {"idle", GameState::idle},
                                                         {"dead", GameState::dead}};
    for (const auto& [raw, expected] : cases) {
        nlohmann::json payload = savedRun();
        payload["state"] = raw;
        const Game restored = decodeArcadeSave<Game>(bytes(payload));
        EXPECT_EQ(restored.state, expected) << raw;
        // The callback isn't part of the save, so whoever restores a game has to attach it again.
        EXPECT_FALSE(restored.onNewBest);
    }
}

TEST(RunnerSave, MalformedJsonKeepsDecoderError) {
    const std::string text = "{\"state\":\"running\"";
    EXPECT_THROW(decodeArcadeSave<Game>(files::Bytes(text.begin(), text.end())), nlohmann::json::exception);
    nlohmann::json payload = savedRun();
    payload.erase("score");
    EXPECT_THROW(decodeArcadeSave<Game>(bytes(payload)), SnapshotDecodeError);
    const std::string text2 = savedRunText();
    // Game::decode is used here because decodeArcadeSave would turn a running game into a paused
    // one and so change the text.
    EXPECT_EQ(encodeArcadeSave(Game::decode(text2)), files::Bytes(text2.begin(), text2.end()));
}

}  // namespace
}  // namespace lumetto
