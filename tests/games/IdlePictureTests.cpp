// The idle games keep parts of their picture between frames: a frame shows exactly what painting everything
// afresh would, after every kind of change, and a frame where nothing changed paints nothing afresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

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

// The scale is a parameter because kept pictures depend on the device pixels, so the tests run at
// more than one.
template <typename Game>
gfx::ImageSurface frame(const Game& game, double scale) {
    const Size size = game.preferredSize();
    gfx::ImageSurface surface(size, scale);
    gfx::Context context = surface.context();
    context.fillRect(Rect(0, 0, size.width, size.height), gfx::Color::rgb(0.1, 0.1, 0.12));
    game.draw(context, size);
    return surface;
}

// Exact equality, without a tolerance. The dimensions are compared first, since two pictures of
// different shape can hold equally many bytes.
bool samePixels(const gfx::ImageSurface& a, const gfx::ImageSurface& b) {
    return a.pixelWidth() == b.pixelWidth() && a.pixelHeight() == b.pixelHeight() &&
           a.toImage()->premultipliedRgba() == b.toImage()->premultipliedRgba();
}

// A named step. The name appears in the trace of a failure, and the function works on a game it
// captured by reference, so the game has to outlive the list.
struct Change {
    const char* what;
    std::function<void()> apply;
};

// After each change, the frame drawn with what the game kept equals the frame drawn with nothing kept; the
// first frame after the change differs from the one before it (the change shows), and a second frame with
// nothing changed paints no part afresh.
template <typename Game>
void expectFreshFrames(Game& game, double scale, const std::vector<Change>& changes) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    // Also fills the game's cache, so that the first change already meets kept parts that could be
    // stale.
    gfx::ImageSurface before = frame(game, scale);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        const gfx::ImageSurface kept = frame(game, scale);
        EXPECT_FALSE(samePixels(kept, before)) << "the change does not show";
        // Read after the first frame that shows the change, which may well paint parts afresh; the
        // frame drawn next may not add to the count.
        const std::int64_t painted = game.pictureCache.paintCount();
        EXPECT_TRUE(samePixels(frame(game, scale), kept));
        EXPECT_EQ(game.pictureCache.paintCount(), painted) << "an unchanged frame painted parts afresh";
        // Emptying the cache makes the next frame paint everything anew, which gives the reference
        // for the kept picture. It must come after the count check, as that frame paints again.
        game.pictureCache.clear();
        EXPECT_TRUE(samePixels(frame(game, scale), kept)) << "the kept parts are stale";
        // The cache is full again at this point, so the next change is tested against parts kept
        // from this state.
        before = frame(game, scale);
    }
}

// The buddy in another colour: the miner's sprites and the farm's buddy follow it.
Change recolour(GameSession& game) {
    // The change is returned with a reference to the game and runs later, when the list reaches
    // it.
    return {"another buddy colour", [&game] {
                RunnerAppearance look;
                look.bodyColor = gfx::Color::rgb(0.27, 0.55, 0.90);
                game.setAppearance(look);
            }};
}

class IdlePictures : public testing::TestWithParam<double> {};
// Runs each test of the fixture once at one device pixel per point and once at two.
INSTANTIATE_TEST_SUITE_P(Scales, IdlePictures, testing::Values(1.0, 2.0));

TEST_P(IdlePictures, MinerFramesFollowEveryChange) {
    Clock clock;
    MinerGame game(withPictures(clock));
    // The clock stands still here; the miner's animations move by the step handed to update.
    const auto tick = [&](int frames) {
        for (int i = 0; i < frames; ++i) game.update(clock.now, 1.0 / 60);
    };
    // The changes build on one another and must stay in this order: the purchase needs the ore
    // given just before it, and the knob settles only after it has been sent to Max.
    const std::vector<Change> changes{
        {"a strike", [&] { game.strike(); }},
        {"the indicator rises and the pickaxe swings", [&] { tick(3); }},
        {"the balance is shown anew", [&] { tick(40); }},
        {"enough ore for the first machine",
         [&] {
             game.economy.balance = MinerNumber(40);
             tick(13);
         }},
        {"a machine bought",
         [&] {
             game.focus = MinerGame::Focus::equipment;
             game.activate();
         }},
        {"the focus on the upgrades", [&] { (void)game.keyDown(key(k::tab, k::shiftFlag)); }},
        {"an upgrade level", [&] { game.economy.upgradeLevels[1] = 2; }},
        {"the next upgrade page",
         [&] {
             for (int i = 0; i < 3; ++i) (void)game.keyDown(key(k::right));
         }},
        {"the knob moves to Max",
         [&] {
             game.bulkIndex = 2;
             // Four frames catch the knob on its way, so a picture kept from its old or its final
             // place would be noticed; the 120 frames of the next change bring it to rest.
             tick(4);
         }},
        {"the knob settles", [&] { tick(120); }},
        {"more machines unlocked and the list scrolled",
         [&] {
             game.economy.balance = MinerNumber(1e12);
             for (int i = 0; i < 8; ++i) game.economy.producerCounts[i] = 2;
             game.scroll(-1);
             tick(13);
         }},
        recolour(game),
    };
    expectFreshFrames(game, GetParam(), changes);
}

TEST_P(IdlePictures, FarmFramesFollowEveryChange) {
    Clock clock;
    FarmGame game(withPictures(clock));
    const auto tick = [&](int frames) {
        // Unlike the miner's, this tick moves the clock together with the animation, because crops
        // grow by the clock.
        for (int i = 0; i < frames; ++i) {
            clock.now = clock.now.addingSeconds(1.0 / 60);
            game.update(clock.now, 1.0 / 60);
        }
    };
    const auto stand = [&](Point tile) {
        game.targetPosition = game.playerPosition = tile;
        game.updateInteraction();
    };
    const std::vector<Change> changes{
        {"a step begins",
         [&] {
             (void)game.keyDown(key(k::down));
             // The key stays down for two frames, so the buddy is drawn between two tiles. It is
             // released in the next change before time goes on, otherwise it would keep walking.
             tick(2);
         }},
        {"the step ends",
         [&] {
             game.keyUp(key(k::down));
             tick(60);
         }},
        {"planted",
         [&] {
             game.economy.seeds[0] = 5;
             game.performAction(1);
         }},
        {"the crop grows", [&] { tick(120); }},
        {"half grown",
         [&] {
             // With the two seconds ticked before, 0.6 of the growth time puts the crop past its
             // middle but short of ripe. The full growth time added by the next change then makes
             // it ripe with room to spare.
             clock.now = clock.now.addingSeconds(FarmEconomy::crops()[0].growthSeconds * 0.6);
             tick(1);
         }},
        {"ripe",
         [&] {
             clock.now = clock.now.addingSeconds(FarmEconomy::crops()[0].growthSeconds);
             tick(1);
         }},
        {"harvested", [&] { game.performAction(1); }},
        {"the feedback fades", [&] { tick(200); }},
        {"coins",
         [&] {
             game.economy.balance = MinerNumber(123456);
             game.economy.unlockedCrops = 6;
         }},
        {"at the shop",
         [&] {
             stand({3, 3});
         }},
        {"the bar focused", [&] { (void)game.keyDown(key(k::tab)); }},
        {"the selection moves",
         [&] {
             // Two steps reach item 2, the last on the first page. The scroll in the next change
             // moves on to the second page, and its three frames catch the slide under way.
             for (int i = 0; i < 2; ++i) (void)game.keyDown(key(k::right));
         }},
        {"the next page slides in",
         [&] {
             game.scroll(-1);
             tick(3);
         }},
        {"the page settles", [&] { tick(120); }},
        recolour(game),
    };
    expectFreshFrames(game, GetParam(), changes);
}

// The map is shorter while the bar shows. Stepping on and off a bed again copies both maps kept from before: a
// second visit repaints only the buddy, and each frame still equals one painted afresh.
TEST_P(IdlePictures, FarmSteppingOnAndOffABedAgainRepaintsOnlyTheBuddy) {
    Clock clock;
    FarmGame game(withPictures(clock));
    // Takes the game as a parameter because the same placing is needed for the game with kept
    // parts and for the new one it is compared with.
    const auto standAt = [](FarmGame& g, Point tile) {
        g.targetPosition = g.playerPosition = tile;
        g.updateInteraction();
    };
    const auto stand = [&](Point tile) { standAt(game, tile); };
    const Point field{1, 8};
    const Point bed = FarmGame::plotTile(1);
    const double scale = GetParam();
    // The first visits draw the map in both heights, so both are kept before anything is counted.
    for (const Point tile : {bed, field}) {
        stand(tile);
        (void)frame(game, scale);
    }
    for (const Point tile : {bed, field, bed}) {
        SCOPED_TRACE(testing::Message() << "at " << tile.x << ", " << tile.y);
        // A quarter tile to the side gives the buddy a new place while the ground under it stays
        // the same. The assertion makes sure the shift has not changed bed into field or the
        // reverse.
        stand(Point{tile.x + 0.25, tile.y});
        ASSERT_EQ(game.interaction.kind == FarmGame::Interaction::Kind::field, tile == field);
        const std::int64_t painted = game.pictureCache.paintCount();
        const gfx::ImageSurface kept = frame(game, scale);
        // Exactly one painting, the buddy. A higher count would mean the map was painted again
        // after its height changed.
        EXPECT_EQ(game.pictureCache.paintCount(), painted + 1);
        // A new game has nothing kept from the earlier visits, so its frame is the reference, and
        // the counted game's cache need not be emptied between visits.
        FarmGame fresh(withPictures(clock));
        standAt(fresh, Point{tile.x + 0.25, tile.y});
        EXPECT_TRUE(samePixels(frame(fresh, scale), kept)) << "the kept parts are stale";
        // Draws the whole tile before moving on, so each visit starts from a frame with the buddy
        // on a whole tile.
        stand(tile);
        (void)frame(game, scale);
    }
}

}  // namespace
}  // namespace lumetto
