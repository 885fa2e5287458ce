// Snapshots the five court games saved on the day these fixtures were made: each still restores, writes back
// the same bytes, and plays on to the snapshot it reached then.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ArcadeSaveFixtures.h"
#include "games/arcade/blocks/BlocksGame.h"
#include "games/arcade/breakout/BreakoutGame.h"
#include "games/arcade/pong/PongGame.h"
#include "games/arcade/shooter/ShooterGame.h"
#include "games/arcade/snake/SnakeGame.h"

namespace lumetto {
namespace {

std::string fixture(const std::string& name) {
    const auto path = std::filesystem::path(LUMETTO_SOURCE_DIR) / "tests/games/fixtures" / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class Model>
void expectFixtureHolds(const std::string& game) {
    SCOPED_TRACE(game);
    const std::string saved = fixture(game + ".json");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(Model::decode(saved).encode(), saved) << "load, save";
    // The restore gate takes it; the fixture was saved paused, so the restore's pause changes nothing.
    Model restored = decodeArcadeSave<Model>(testing::payloadBytes(saved));
    EXPECT_EQ(restored.encode(), saved);

    // Played on with uneven frames, as when it was made: 12 frames in, while the buddy still moves, and 300.
    restored.resume();
    for (int frame = 0; frame < 300; ++frame) {
        restored.advance(1.0 / 60 + (frame % 5) * 0.0017);
        if (frame == 11) {
            EXPECT_EQ(restored.encode(), fixture(game + "-early.json")) << "12 frames on";
        }
    }
    restored.pause();
    EXPECT_EQ(restored.encode(), fixture(game + "-played.json")) << "300 frames on";
}

TEST(CourtSnapshotFixtures, EachRestoresWritesBackTheSameBytesAndPlaysOnAsBefore) {
    expectFixtureHolds<BreakoutGame>("breakout");
    expectFixtureHolds<PongGame>("pong");
    expectFixtureHolds<ShooterGame>("shooter");
    expectFixtureHolds<SnakeGame>("snake");
    expectFixtureHolds<BlocksGame>("blocks");
}

}  // namespace
}  // namespace lumetto
