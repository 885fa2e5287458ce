/*
 * Builds the miner and the farm on the built picture pack and checks that both find their pictures
 * and can draw with them. One helper with a fixed date and random word sets up both tests, so a
 * run depends on neither time nor chance.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "IdleFixtures.h"
#include "games/idle/farm/FarmEconomy.h"
#include "games/idle/farm/FarmGame.h"
#include "games/idle/miner/MinerGame.h"
#include "platform/assets/GameAssets.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto {
namespace {

using idletest::builtPack;

// The pack is held by address, so what builtPack returns has to outlive the games.
GameEnvironment environment() {
    GameEnvironment env;
    env.now = [] { return Date{800000000}; };
    env.randomWord = [] { return std::uint64_t{7}; };
    env.reducesMotion = [] { return true; };
    env.pictures = &builtPack();
    return env;
}

// Every picture the two games look up is in the pack the build makes.
TEST(IdleSprites, ThePackHoldsEveryPictureTheGamesUse) {
    MinerGame miner(environment());
    EXPECT_EQ(miner.sprites().size(), 21u);
    for (const auto& [name, image] : miner.sprites()) EXPECT_TRUE(image) << name;
    FarmGame farm(environment());
    EXPECT_EQ(farm.images().size(), 14u + FarmEconomy::cropCount + 1);
}

TEST(IdleSprites, BothGamesDrawWithTheirPictures) {
    MinerGame miner(environment());
    miner.strike();
    gfx::ImageSurface minerSurface(miner.preferredSize(), 2);
    {
        gfx::Context context = minerSurface.context();
        miner.draw(context, miner.preferredSize());
    }
    FarmGame farm(environment());
    farm.economy.plant(0, 0);
    gfx::ImageSurface farmSurface(farm.preferredSize(), 2);
    {
        // The inner block ends the context before the pixel below is read.
        gfx::Context context = farmSurface.context();
        farm.draw(context, farm.preferredSize());
    }
    // The cached terrain covers the whole map.
    const auto layout = farm.layout(farm.preferredSize());
    EXPECT_EQ(farmSurface.pixelAt({layout.map.midX(), layout.map.midY()}).alpha, 255);
}

}  // namespace
}  // namespace lumetto
