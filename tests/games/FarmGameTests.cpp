/*
 * Checks the idle farm's rules by sending keys, clicks and time steps to a game and reading its
 * state back. The games run over a settable clock: crops ripen when a test moves that clock, while
 * walking advances by the seconds passed to update. Two orders of calls recur. A position set by
 * hand needs updateInteraction before the bar and the size follow it, and at the shop, the silo or
 * a plantable bed the first Space focuses the bar and the second one acts. A new farm starts on
 * tile {3, 4} at bed 0 with four carrot seeds, which several tests rely on.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "IdleFixtures.h"
#include "games/arcade/ArcadeJson.h"
#include "games/idle/farm/FarmGame.h"
#include "platform/base/Base64.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto {
namespace {

namespace k = keys;
using Kind = FarmGame::Interaction::Kind;

using idletest::Clock;
using idletest::environment;
using idletest::key;

// For steps that only lead up to a check; tests that care whether the farm took the key call
// keyDown themselves.
void press(FarmGame& game, const KeyEvent& event) { (void)game.keyDown(event); }

// Setting the target together with the player leaves no step to walk. The interaction is a stored
// field, so after a plain assignment it would still describe the previous tile until it is worked
// out again.
void standOn(FarmGame& game, Point tile) {
    game.targetPosition = game.playerPosition = tile;
    game.updateInteraction();
}

TEST(FarmGame, PlacesTable) {
    struct Case {
        Point tile;
        Kind kind;
        int plot;
    };
    // A bed covers more than one tile: {3, 4} and {4, 5} both belong to bed 0, while {4, 6}, just
    // beside bed 2's {3, 6}, is already open field.
    const Case cases[] = {
        {{3, 4}, Kind::plot, 0},      {{3, 6}, Kind::plot, 2}, {{4, 5}, Kind::plot, 0},    {{4, 6}, Kind::field, 0},
        {{3, 3}, Kind::shop, 0},      {{4, 1}, Kind::shop, 0}, {{5, 3}, Kind::field, 0},   {{9, 2}, Kind::silo, 0},
        {{16, 3}, Kind::workshop, 0}, {{7, 5}, Kind::plot, 8}, {{17, 11}, Kind::plot, 31},
    };
    for (const Case& c : cases) {
        Clock clock;
        FarmGame game(environment(clock));
        standOn(game, c.tile);
        EXPECT_EQ(game.interaction, (FarmGame::Interaction{c.kind, c.plot})) << c.tile.x << "," << c.tile.y;
    }
}

TEST(FarmGame, LayoutFollowsThePlace) {
    Clock clock;
    FarmGame game(environment(clock));
    int layoutChanges = 0;
    game.onLayoutChange = [&] { ++layoutChanges; };
    EXPECT_EQ(game.preferredSize(), (Size{560, 372}));
    const auto l = game.layout(game.preferredSize());
    // With y upwards the bar lies below the map: 58 + 306 + 8 gives the height 372. On open ground
    // the map starts at 8 instead, and 8 + 306 + 8 gives 322.
    EXPECT_EQ(l.map, Rect(8, 58, 544, 306));
    EXPECT_EQ(l.tileCenter({10, 6}), (Point{l.map.midX(), l.map.midY()}));
    // The layout holds three slots even though a new farm's bed offers a single item. Three slots
    // of 176 with gaps of 8 fill the width 544, so the second starts at 8 + 176 + 8 = 192.
    EXPECT_EQ(l.items.size(), 3u);
    EXPECT_EQ(l.items[1].minX(), 192);
    standOn(game, {15, 2});
    EXPECT_EQ(game.preferredSize(), (Size{560, 384}));
    standOn(game, {4, 6});
    EXPECT_EQ(game.preferredSize(), (Size{560, 322}));
    // One call for each change of height, 372 to 384 and 384 to 322; asking for the size or the
    // layout does not count as a change.
    EXPECT_EQ(layoutChanges, 2);
    EXPECT_EQ(game.layout(game.preferredSize()).map, Rect(8, 8, 544, 306));
    EXPECT_TRUE(game.layout(game.preferredSize()).items.empty());
    // Four unlocked crops make five shop items on two pages.
    standOn(game, {3, 2});
    game.economy.unlockedCrops = 4;
    EXPECT_EQ(game.barItems().size(), 5u);
    // The page controls narrow the slots. With 24 points for a control and 8 for a gap on either
    // side, the items run from 40 to 520, each 154.67 wide, so the second starts at 40 + 154.67 +
    // 8 = 202.67.
    const auto paged = game.layout(game.preferredSize());
    EXPECT_EQ(paged.nextPage, Rect(528, 17, 24, 24));
    EXPECT_NEAR(paged.items[1].minX(), 202.67, 0.01);
    game.economy.unlockedCrops = 1;
    EXPECT_TRUE(game.layout(game.preferredSize()).nextPage.isEmpty());
}

TEST(FarmGame, WalkingAndTheBackControl) {
    Clock clock;
    FarmGame game(environment(clock));
    std::vector<bool> back;
    game.onBackSelectionChange = [&](bool b) { back.push_back(b); };
    // The first step is taken on the key press itself, without waiting for an update. A repeat
    // event is accepted but adds no step, so the walking speed depends on update and not on the
    // keyboard's repeat rate.
    EXPECT_TRUE(game.keyDown(key(k::right)));
    EXPECT_EQ(game.targetPosition, (Point{4, 4}));
    EXPECT_TRUE(game.keyDown(key(k::right, 0, true)));  // already held
    game.update(clock.now, 0.1);
    EXPECT_EQ(game.targetPosition, (Point{4, 4}));
    // The held key has now lasted 0.15 s in total: 0.1 s was too short for a second step, this is
    // enough.
    game.update(clock.now, 0.05);
    EXPECT_EQ(game.targetPosition, (Point{5, 4}));
    // Fourteen seconds of holding is far more than the fifteen columns left need, so the target
    // must stop at column 20, the edge of the map.
    for (int i = 0; i < 200; ++i) game.update(clock.now, 0.07);
    EXPECT_EQ(game.targetPosition, (Point{20, 4}));
    game.keyUp(key(k::right));
    EXPECT_TRUE(game.heldKeys.empty());

    // Row 1 is the top row. Going up from it hands the keyboard to the Back control instead of
    // moving the target off the map.
    standOn(game, {5, 1});
    EXPECT_TRUE(game.keyDown(key(k::up)));
    EXPECT_TRUE(game.backFocused());
    EXPECT_EQ(game.targetPosition, (Point{5, 1}));
    EXPECT_TRUE(game.keyDown(key(k::left)));  // swallowed while Back has the keyboard
    EXPECT_EQ(game.targetPosition, (Point{5, 1}));
    EXPECT_TRUE(game.keyDown(key(k::down)));
    EXPECT_FALSE(game.backFocused());
    // The callback reports changes only: the swallowed left key adds no entry between gaining and
    // losing the focus.
    EXPECT_EQ(back, (std::vector<bool>{true, false}));
}

TEST(FarmGame, FocusKeyTable) {
    enum Focus { walking, bar, backControl };
    struct Case {
        const char* name;
        Point tile;
        Focus from;
        KeyEvent event;
        bool handled;
        Focus to;
    };
    // Tab goes round from walking to the bar, to Back and to walking again, and Shift-Tab goes the
    // other way. Open ground has no bar, so that stop is skipped there. Keys expected to return
    // false are left for the host to handle.
    const Case cases[] = {
        {"Tab from walking to the bar", {3, 4}, walking, key(k::tab), true, bar},
        {"Tab on open ground to Back", {4, 6}, walking, key(k::tab), true, backControl},
        {"Tab from the bar to Back", {3, 4}, bar, key(k::tab), true, backControl},
        {"Tab from Back to walking", {3, 4}, backControl, key(k::tab), true, walking},
        {"Shift-Tab from walking to Back", {3, 4}, walking, key(k::tab, k::shiftFlag), true, backControl},
        {"Shift-Tab from Back to the bar", {3, 4}, backControl, key(k::tab, k::shiftFlag), true, bar},
        {"Shift-Tab from Back on open ground", {4, 6}, backControl, key(k::tab, k::shiftFlag), true, walking},
        {"Shift-Tab from the bar to walking", {3, 4}, bar, key(k::tab, k::shiftFlag), true, walking},
        {"a repeated Tab while walking", {3, 4}, walking, key(k::tab, 0, true), false, walking},
        {"Escape while walking is the host's", {3, 4}, walking, key(k::escape), false, walking},
        {"Escape releases the bar", {3, 4}, bar, key(k::escape), true, walking},
        {"Escape releases Back", {3, 4}, backControl, key(k::escape), true, walking},
        {"up releases the bar", {3, 4}, bar, key(k::up), true, walking},
        {"Space at a plantable bed opens the bar", {3, 4}, walking, key(k::space), true, bar},
        {"Space at the shop opens the bar", {3, 2}, walking, key(k::space), true, bar},
        {"Control-Tab is not the farm's", {3, 4}, walking, key(k::tab, k::controlFlag), false, walking},
        {"a letter is not the farm's", {3, 4}, walking, key(k::a), false, walking},
    };
    for (const Case& c : cases) {
        Clock clock;
        FarmGame game(environment(clock));
        standOn(game, c.tile);
        // The starting focus is reached with real keys, one Tab forwards or one backwards, rather
        // than by setting fields. The assertions below stop the test if that did not work, since
        // the row would then check another transition than it names.
        if (c.from == bar) press(game, key(k::tab));
        if (c.from == backControl) press(game, key(k::tab, k::shiftFlag));
        ASSERT_EQ(game.barFocused, c.from == bar) << c.name;
        ASSERT_EQ(game.backFocused(), c.from == backControl) << c.name;
        EXPECT_EQ(game.keyDown(c.event), c.handled) << c.name;
        EXPECT_EQ(game.barFocused, c.to == bar) << c.name;
        EXPECT_EQ(game.backFocused(), c.to == backControl) << c.name;
    }
}

TEST(FarmGame, ShopRunsAndShiftBuysTen) {
    Clock clock;
    FarmGame game(environment(clock));
    game.economy.balance = game.economy.lifetimeEarned = MinerNumber(1000);
    int changes = 0;
    // Counts reports of changed farm state; the total further down shows that focusing the bar and
    // passing time are not among them.
    game.onChange = [&] { ++changes; };
    standOn(game, {3, 2});
    EXPECT_TRUE(game.keyDown(key(k::space)));
    EXPECT_EQ(game.economy.seeds[0], 4) << "the first Space only focuses the bar";
    // Each press buys one seed, but purchases 0.1 s apart belong to one run, and the message shows
    // the run's total.
    for (const char* expected : {"Bought 1 seed", "Bought 2 seeds", "Bought 3 seeds"}) {
        press(game, key(k::space));
        EXPECT_EQ(game.feedback, expected);
        game.update(clock.now, 0.1);
    }
    // Three seconds without a purchase end the run, so the next message says 10 and not 13.
    for (int i = 0; i < 30; ++i) game.update(clock.now, 0.1);
    press(game, key(k::returnKey, k::shiftFlag));
    EXPECT_EQ(game.feedback, "Bought 10 seeds");
    // Four seeds at the start, three single purchases and one of ten: 4 + 3 + 10 = 17.
    EXPECT_EQ(game.economy.seeds[0], 17);
    EXPECT_EQ(changes, 4);
    // With only the carrot unlocked, the item after its seeds is the unlocking of the next crop,
    // so Space here unlocks instead of buying seeds.
    press(game, key(k::right));
    EXPECT_EQ(game.selectedItem, 1);
    press(game, key(k::space));
    EXPECT_EQ(game.feedback, "Wheat unlocked");
}

TEST(FarmGame, PlantGrowHarvestSell) {
    Clock clock;
    FarmGame game(environment(clock));
    press(game, key(k::space));  // the bar of bed 0
    ASSERT_TRUE(game.barFocused);
    const auto items = game.barItems();
    // A bed offers the unlocked crops, and a new farm has just the carrot.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].subtitle, "4 seeds");
    press(game, key(k::space));
    EXPECT_EQ(game.feedback, "Planted carrot");
    // A successful planting gives the keyboard back to walking, so the next Space addresses the
    // bed again and not a bar item.
    EXPECT_FALSE(game.barFocused);
    EXPECT_EQ(game.pageTitle(), "Carrot");
    EXPECT_EQ(game.pageDetail(), "2m 0s to harvest");
    EXPECT_EQ(game.nextRipeningTime(), clock.now.addingSeconds(120));
    press(game, key(k::space));
    EXPECT_EQ(game.feedback, "This crop is still growing");
    // Growth is measured on the wall clock. Moving it does nothing until the game reads it, which
    // advanceClock does without an animation step. At exactly 120 seconds the crop already counts
    // as ripe.
    clock.now = clock.now.addingSeconds(120);
    game.advanceClock();
    EXPECT_EQ(game.readyHarvestCount(), 1);
    EXPECT_EQ(game.barItems()[0].subtitle, "Harvest ×1");
    // A ripe bed needs a single press, unlike planting, which goes through the bar first.
    press(game, key(k::space));
    EXPECT_EQ(game.feedback, "Harvest sent to the silo");
    EXPECT_EQ(game.readyHarvestCount(), 0);

    // Planting without seeds keeps the bar focused.
    game.economy.seeds[0] = 0;
    // The first press opens the bar, the second tries to plant and is refused.
    press(game, key(k::space));
    press(game, key(k::space));
    EXPECT_EQ(game.feedback, "Buy more seeds at the shop");
    EXPECT_TRUE(game.barFocused);

    // Leaves the bar before the move, so that the two presses at the silo are again one to focus
    // and one to sell.
    press(game, key(k::escape));
    standOn(game, {9, 2});
    press(game, key(k::space));
    press(game, key(k::space));
    EXPECT_EQ(game.feedback, "Crops sold");
    EXPECT_NEAR(game.economy.balance.value(), 12, 1e-9);
}

TEST(FarmGame, MouseOnTheMapAndTheBar) {
    Clock clock;
    FarmGame game(environment(clock));
    const Size size = game.preferredSize();
    const auto l = game.layout(size);
    // A click on the player's own tile acts at once: bed 0 has no bar focus, so it plants nothing but acts.
    game.mouseDown(l.tileCenter({3, 4}), size);
    EXPECT_EQ(game.feedback, "Planted carrot");
    // Another tile than the player's own becomes a destination; the farm walks there step by step
    // in update and acts on nothing yet.
    game.mouseDown(l.tileCenter({6, 2}), size);
    EXPECT_EQ(game.destination, (Point{6, 2}));
    // Three updates count as 0.3 s, enough for two steps along the row from {3, 4}. The column is
    // finished before any step up is taken.
    for (int i = 0; i < 3; ++i) game.update(clock.now, 0.14);  // a frame step is at most 0.1 s
    EXPECT_EQ(game.targetPosition, (Point{5, 4})) << "horizontal first";
    for (int i = 0; i < 30; ++i) game.update(clock.now, 0.14);
    EXPECT_EQ(game.targetPosition, (Point{6, 2}));
    // The destination is dropped on arrival; the remaining updates then leave the buddy where it
    // is.
    EXPECT_FALSE(game.destination);

    // A click on a bar item selects it and acts.
    standOn(game, {3, 2});
    game.economy.balance = game.economy.lifetimeEarned = MinerNumber(100);
    // The layout is taken again because the place has changed, and a click must be given in the
    // same size that its point was computed for.
    const auto shop = game.layout(game.preferredSize());
    game.mouseDown({shop.items[1].midX(), shop.items[1].midY()}, game.preferredSize());
    EXPECT_TRUE(game.barFocused);
    EXPECT_EQ(game.feedback, "Wheat unlocked");
    // A small scroll leaves the selection alone, and a negative one moves it forwards. With wheat
    // unlocked the shop has three items, so item 2 is the last.
    game.scroll(0.05);
    EXPECT_EQ(game.selectedItem, 1);
    game.scroll(-3);
    EXPECT_EQ(game.selectedItem, 2);
}

TEST(FarmGame, DurationText) {
    EXPECT_EQ(FarmGame::durationText(3900), "1h 5m");
    EXPECT_EQ(FarmGame::durationText(120), "2m 0s");
    EXPECT_EQ(FarmGame::durationText(42), "42s");
    // Parts of a second round up: 59.2 becomes 60 and carries into the minute, where rounding to
    // the nearest would show 59s. Negative times show as zero, and from an hour on the seconds are
    // left out.
    EXPECT_EQ(FarmGame::durationText(59.2), "1m 0s");
    EXPECT_EQ(FarmGame::durationText(-3), "0s");
}

TEST(FarmGame, SnapshotValidationTable) {
    Clock clock;
    FarmGame source(environment(clock));
    const nlohmann::json valid = nlohmann::json::parse(source.saveData());
    struct Case {
        const char* name;
        const char* key;
        nlohmann::json value;
        bool accepted;
    };
    // Each row changes one field of a save the game wrote itself, so a refusal can only come from
    // that field. A fraction such as 2.5 is a valid position, since the buddy can be between two
    // tiles.
    const Case cases[] = {
        {"valid", "version", 1, true},         {"version 2", "version", 2, false},
        {"playerX 0", "playerX", 0, false},    {"playerX 21", "playerX", 21, false},
        {"playerY 13", "playerY", 13, false},  {"selectedSeed 24", "selectedSeed", 24, false},
        {"playerX 2.5", "playerX", 2.5, true}, {"selectedSeed -1", "selectedSeed", -1, false},
    };
    for (const Case& c : cases) {
        nlohmann::json j = valid;
        j[c.key] = c.value;
        const std::string text = j.dump();
        FarmGame game(environment(clock));
        if (c.accepted) {
            EXPECT_NO_THROW(game.restore(files::Bytes(text.begin(), text.end()))) << c.name;
        } else {
            EXPECT_THROW(game.restore(files::Bytes(text.begin(), text.end())), FarmGame::SaveError) << c.name;
        }
    }
    FarmGame game(environment(clock));
    nlohmann::json j = valid;
    j["playerX"] = 2.5;
    const std::string text = j.dump();
    game.restore(files::Bytes(text.begin(), text.end()));
    EXPECT_EQ(game.targetPosition.x, 2.5);
    nlohmann::json badEconomy = valid;
    // The economy is a base64 text inside the outer save. An empty object decodes as JSON but
    // lacks the economy's fields, so it fails with the decoding error and not with the farm's
    // SaveError.
    badEconomy["economy"] = base64::encode(files::Bytes{'{', '}'});
    const std::string bad = badEconomy.dump();
    EXPECT_THROW(game.restore(files::Bytes(bad.begin(), bad.end())), SnapshotDecodeError);
    // The refused save holds the starting column 3, so a position still at 2.5 shows that the
    // failed restore did not move the buddy.
    EXPECT_EQ(game.targetPosition.x, 2.5);
}

// The beds ripen by their own dates: the save pass's clock alone hands out the same bytes, which restore later to
// the same ripe beds as a save made then; anything else that changes does change them.
TEST(FarmGame, TheClockAloneLeavesTheFarmsSaveAsItWas) {
    Clock clock;
    FarmGame game(environment(clock));
    press(game, key(k::space));  // the bar of bed 0
    press(game, key(k::space));
    ASSERT_EQ(game.feedback, "Planted carrot");
    const files::Bytes planted = game.saveData();
    // Well past the carrot's 120 seconds, so the bed is ripe although the saved bytes date from
    // its planting.
    clock.now = clock.now.addingSeconds(200);
    game.advanceClock();
    ASSERT_EQ(game.readyHarvestCount(), 1);
    EXPECT_EQ(game.saveData(), planted);

    FarmGame restored(environment(clock));
    // Restoring the early save brings the beds up to the present clock at once, without a call to
    // advanceClock.
    restored.restore(planted);
    EXPECT_EQ(restored.readyHarvestCount(), 1);
    EXPECT_EQ(restored.economy.now, clock.now);
    EXPECT_EQ(restored.economy.plots, game.economy.plots);

    standOn(game, {7, 6});
    EXPECT_NE(game.saveData(), planted) << "the buddy moved";
}

TEST(FarmGame, SaveRestoreRoundTrip) {
    Clock clock;
    FarmGame game(environment(clock));
    press(game, key(k::space));
    press(game, key(k::space));
    // Away from the starting tile, so a restore that skipped the position would be noticed.
    standOn(game, {7, 6});
    game.selectedSeed = 0;
    const files::Bytes saved = game.saveData();
    FarmGame copy(environment(clock));
    copy.restore(saved);
    EXPECT_EQ(copy.saveData(), saved);
    EXPECT_EQ(copy.targetPosition, (Point{7, 6}));
    EXPECT_EQ(copy.economy.plots, game.economy.plots);
}

TEST(FarmGame, DrawsWithoutPicturesAndCachesTheTerrain) {
    Clock clock;
    FarmGame game(environment(clock));
    const Size size = game.preferredSize();
    gfx::ImageSurface surface(size, 1);
    {
        gfx::Context context = surface.context();
        game.draw(context, size);
    }
    ASSERT_TRUE(game.terrainCache);
    // The key is copied because the next drawing replaces it. It begins with the size in points,
    // and planting must change it, or the kept terrain would go on showing an empty bed.
    const std::string key = game.terrainCacheKey;
    EXPECT_EQ(key.substr(0, 14), "560.0:372.0:4:");
    game.economy.plant(0, 0);
    {
        gfx::Context context = surface.context();
        game.draw(context, size);
    }
    EXPECT_NE(game.terrainCacheKey, key);
    // The map ground shows at the map's corner area, inside its rounded frame.
    const auto l = game.layout(size);
    EXPECT_GT(surface.pixelAt({l.map.midX(), l.map.maxY() - 40}).alpha, 0);
}

}  // namespace
}  // namespace lumetto
