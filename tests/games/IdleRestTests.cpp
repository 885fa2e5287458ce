// When the idle games' pictures change by themselves: which ticks need a frame, how long a shown game may
// rest, and that one long tick after a rest lands where many short ones would.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "IdleFixtures.h"
#include "games/idle/farm/FarmGame.h"
#include "games/idle/miner/MinerGame.h"
#include "platform/assets/GameAssets.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto {
namespace {

namespace k = keys;
using idletest::Clock;
using idletest::key;
using idletest::withPictures;

constexpr double never = std::numeric_limits<double>::infinity();
constexpr double frameTime = 1.0 / 60;

// One frame of the host: the wall clock moves on by dt and the game ticks.
void tick(Clock& clock, GameSession& game, double dt) {
    clock.now = clock.now.addingSeconds(dt);
    game.tick(dt, true);
}

void ticks(Clock& clock, GameSession& game, int count, double dt = frameTime) {
    for (int i = 0; i < count; ++i) tick(clock, game, dt);
}

std::vector<std::uint8_t> picture(const GameSession& game) {
    const Size size = game.preferredSize();
    gfx::ImageSurface surface(size, 1);
    {
        gfx::Context context = surface.context();
        game.draw(context, size);
    }
    return surface.toImage()->premultipliedRgba();
}

// Ticks until the picture stops moving; false when it never does within a minute.
bool settle(Clock& clock, GameSession& game) {
    for (int i = 0; i < 3600; ++i) {
        tick(clock, game, frameTime);
        if (game.restFor() > 0) return true;
    }
    return false;
}

TEST(IdleRest, MinerFramesAndRests) {
    Clock clock;
    MinerGame game(withPictures(clock));
    tick(clock, game, frameTime);
    EXPECT_FALSE(game.needsFrame());
    EXPECT_EQ(game.restFor(), never);

    // A strike: the indicator rises and the pickaxe swings, then both rest.
    game.strike();
    tick(clock, game, frameTime);
    EXPECT_TRUE(game.needsFrame());
    EXPECT_EQ(game.restFor(), 0);
    ASSERT_TRUE(settle(clock, game));
    EXPECT_TRUE(game.clickIndicators.empty());
    EXPECT_EQ(game.pickaxePhase, 0);
    tick(clock, game, frameTime);
    EXPECT_FALSE(game.needsFrame());
    EXPECT_EQ(game.restFor(), never);

    // The quantity knob slides.
    (void)game.keyDown(key(k::tab));
    (void)game.keyDown(key(k::tab));
    (void)game.keyDown(key(k::tab));
    (void)game.keyDown(key(k::right));
    tick(clock, game, frameTime);
    EXPECT_TRUE(game.needsFrame());
    EXPECT_EQ(game.restFor(), 0);
    ASSERT_TRUE(settle(clock, game));
    EXPECT_EQ(game.restFor(), never);

    // Machines earn: the pickaxe swings on.
    game.economy.producerCounts[0] = 3;
    for (int i = 0; i < 30; ++i) {
        tick(clock, game, frameTime);
        EXPECT_TRUE(game.needsFrame());
        EXPECT_EQ(game.restFor(), 0);
    }

    // Hidden, it steps and shows nothing.
    game.setShown(false);
    tick(clock, game, frameTime);
    EXPECT_FALSE(game.needsFrame());
    EXPECT_EQ(game.restFor(), never);
}

// With the pickaxe still (reduced motion), an earning miner rests until the next change it can foresee.
TEST(IdleRest, EarningMinerRestsUntilTheNextChangeItShows) {
    struct Case {
        const char* what;
        double balance;
        double lifetime;
        int machines;  // 0.1 ore a second each
        int bulkIndex;
        double rest;
    };
    const Case cases[] = {
        {"the next whole ore", 5.3, 5.3, 10, 0, 0.7},
        {"the first machine becomes affordable", 14.5, 14.5, 1, 0, 5},
        {"a Max count grows: two machines cost 33", 32.5, 32.5, 5, 2, 1},
        {"the fourth machine kind shows once 1100 ore were earned", 50.3, 1099.5, 10, 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock clock;
        MinerGame game(withPictures(clock, true));
        game.economy.balance = MinerNumber(c.balance);
        game.economy.lifetime = MinerNumber(c.lifetime);
        game.economy.producerCounts[0] = c.machines;
        game.bulkIndex = c.bulkIndex;
        (void)game.keyDown(key(k::tab));
        ticks(clock, game, 13);
        EXPECT_NEAR(game.restFor(), c.rest - 13 * frameTime, 1e-6);
        // The ore grows, but nothing shown changes yet.
        tick(clock, game, frameTime);
        EXPECT_FALSE(game.needsFrame());
    }
}

TEST(IdleRest, MinerLandsAfterARestAsAfterShortTicks) {
    Clock restingClock, tickingClock;
    MinerGame resting(withPictures(restingClock, true)), ticking(withPictures(tickingClock, true));
    for (MinerGame* game : {&resting, &ticking}) {
        game->economy.balance = game->economy.lifetime = MinerNumber(13.2);
        game->economy.producerCounts[0] = 4;
    }
    ticks(restingClock, resting, 20);
    ticks(tickingClock, ticking, 20);
    const auto before = picture(resting);
    for (int rest = 0; rest < 3; ++rest) {
        SCOPED_TRACE(testing::Message() << "rest " << rest);
        const double seconds = resting.restFor();
        ASSERT_GT(seconds, frameTime);
        ASSERT_LT(seconds, never);
        tick(restingClock, resting, seconds);
        EXPECT_TRUE(resting.needsFrame()) << "the rest ends on a change";
        ticks(tickingClock, ticking, 60, seconds / 60);
        EXPECT_NEAR(resting.economy.balance.value(), ticking.economy.balance.value(), 1e-5);
        EXPECT_EQ(resting.balanceText(), resting.economy.balance.floored().formatted());
        // The shown balance refreshes within a fifth of a second; both are alike once it has.
        ticks(restingClock, resting, 15);
        ticks(tickingClock, ticking, 15);
        EXPECT_EQ(picture(resting), picture(ticking));
    }
    EXPECT_NE(picture(resting), before);
}

TEST(IdleRest, FarmFramesAndRests) {
    Clock clock;
    FarmGame game(withPictures(clock));
    tick(clock, game, frameTime);
    EXPECT_FALSE(game.needsFrame());
    EXPECT_EQ(game.restFor(), never);

    // A step: the buddy walks and lands exactly on its tile.
    (void)game.keyDown(key(k::right));
    game.keyUp(key(k::right));
    tick(clock, game, frameTime);
    EXPECT_TRUE(game.needsFrame());
    EXPECT_EQ(game.restFor(), 0);
    ASSERT_TRUE(settle(clock, game));
    EXPECT_EQ(game.playerPosition, game.targetPosition);
    tick(clock, game, frameTime);
    EXPECT_FALSE(game.needsFrame());

    // A crop grows on a bed the buddy does not stand at: a rest until halfway, then until it ripens.
    game.economy.seeds[0] = 2;
    ASSERT_TRUE(game.economy.plant(3, 0));
    const double growth = FarmEconomy::crops()[0].growthSeconds;
    tick(clock, game, frameTime);
    EXPECT_NEAR(game.restFor(), growth / 2 - frameTime, 1e-6);
    tick(clock, game, game.restFor() + 0.001);
    EXPECT_TRUE(game.needsFrame());
    EXPECT_NEAR(game.restFor(), growth / 2 - 0.001, 1e-6);

    // Beside a growing bed its growth bar moves.
    game.targetPosition = game.playerPosition = FarmGame::plotTile(3);
    game.updateInteraction();
    tick(clock, game, frameTime);
    EXPECT_EQ(game.restFor(), 0);

    // Feedback stays whole, then fades in its last third of a second.
    tick(clock, game, growth);
    game.performAction(1);
    tick(clock, game, frameTime);
    EXPECT_NEAR(game.restFor(), FarmGame::feedbackDuration - 1.0 / 3 - frameTime, 1e-6);
    tick(clock, game, game.restFor());
    tick(clock, game, frameTime);
    EXPECT_TRUE(game.needsFrame());
    EXPECT_EQ(game.restFor(), 0);
    ASSERT_TRUE(settle(clock, game));
    EXPECT_EQ(game.restFor(), never);
}

// Nothing of a closed panel is seen: a shown idle game steps neither its play nor its animations until the
// panel opens again.
TEST(IdleRest, AClosedPanelStepsNeitherIdleGame) {
    Clock clock;
    FarmGame farm(withPictures(clock));
    (void)farm.keyDown(key(k::right));
    farm.keyUp(key(k::right));
    const Point start = farm.playerPosition;
    for (int i = 0; i < 30; ++i) {
        clock.now = clock.now.addingSeconds(frameTime);
        farm.tick(frameTime, false);
    }
    EXPECT_EQ(farm.playerPosition, start);
    EXPECT_FALSE(farm.needsFrame());
    tick(clock, farm, frameTime);
    EXPECT_NE(farm.playerPosition, start) << "the walk goes on once the panel is open";

    MinerGame miner(withPictures(clock));
    miner.strikeAge = 0;
    for (int i = 0; i < 30; ++i) {
        clock.now = clock.now.addingSeconds(frameTime);
        miner.tick(frameTime, false);
    }
    EXPECT_EQ(miner.strikeAge, 0);
    EXPECT_FALSE(miner.needsFrame());
    tick(clock, miner, frameTime);
    EXPECT_GT(miner.strikeAge, 0);
}

TEST(IdleRest, FarmLandsAfterARestAsAfterShortTicks) {
    Clock restingClock, tickingClock;
    FarmGame resting(withPictures(restingClock)), ticking(withPictures(tickingClock));
    for (FarmGame* game : {&resting, &ticking}) {
        game->economy.seeds[0] = 2;
        game->performAction(1);  // plants at the bed the buddy stands at, with feedback
        game->economy.plant(2, 0);
        game->targetPosition = game->playerPosition = {10, 2};  // by the silo
        game->updateInteraction();
    }
    const auto before = picture(resting);
    tick(restingClock, resting, frameTime);
    tick(tickingClock, ticking, frameTime);
    // The feedback's fade, halfway, ripe.
    for (int rest = 0; rest < 3; ++rest) {
        SCOPED_TRACE(testing::Message() << "rest " << rest);
        const double seconds = resting.restFor();
        ASSERT_GT(seconds, frameTime);
        ASSERT_LT(seconds, never);
        // One more frame past the moment of the change, which may fall on its last instant.
        tick(restingClock, resting, seconds);
        bool changed = resting.needsFrame();
        tick(restingClock, resting, frameTime);
        changed = changed || resting.needsFrame();
        EXPECT_TRUE(changed) << "the rest ends on a change";
        ticks(tickingClock, ticking, 60, seconds / 60);
        tick(tickingClock, ticking, frameTime);
        ASSERT_TRUE(settle(restingClock, resting));
        ASSERT_TRUE(settle(tickingClock, ticking));
        EXPECT_EQ(picture(resting), picture(ticking));
    }
    EXPECT_NE(picture(resting), before);
    EXPECT_EQ(resting.economy.readyPlotCount(), 2);
}

}  // namespace
}  // namespace lumetto
