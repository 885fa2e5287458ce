/*
 * Drives a MinerGame through its keyboard, mouse, scroll, time and save entry points and checks
 * the state they leave behind. A test hands its own Clock to the game through environment(), sets
 * fields such as focus or economy directly to reach a situation, then calls an entry point and
 * reads the fields, the announcement or the callbacks. Time passes only where a test moves
 * clock.now or gives elapsed seconds to update(), so earnings can be worked out exactly. Games
 * built on the same Clock all see it move.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "IdleFixtures.h"
#include "games/idle/miner/MinerGame.h"
#include "games/idle/miner/MinerLayout.h"
#include "platform/gfx/ImageSurface.h"

namespace lumetto {
namespace {

namespace k = keys;
using Focus = MinerGame::Focus;

using idletest::Clock;
using idletest::environment;
using idletest::key;

// Layout, clicks and drawing must be given the same size, or the centre of a rectangle would miss
// what the game has there.
const Size area{MinerGame::contentWidth, MinerGame::contentHeight};

// Each row gets a new game and one key press. All three indices are compared along with the focus,
// so a key that moves the focus but also disturbs another section's selection fails.
TEST(MinerGame, FocusKeyTable) {
    struct Case {
        Focus from;
        int upgrade, producer, bulk;
        k::KeyCode code;
        k::ModifierFlags modifiers;
        bool handled;
        Focus to;
        int upgradeAfter, producerAfter, bulkAfter;
    };
    // Indices stop at their ends and the key still counts as handled: right on upgrade 5 stays at
    // 5. Left on upgrade 3 gives 2, but on upgrade 0 it leaves the section for mining. Down on
    // producer 2 stays there because a new game has three producers open. Control with Tab and
    // Option with an arrow are not handled and change nothing.
    const Case cases[] = {
        {Focus::back, 0, 0, 0, k::tab, 0, true, Focus::mining, 0, 0, 0},
        {Focus::mining, 0, 0, 0, k::tab, k::shiftFlag, true, Focus::back, 0, 0, 0},
        {Focus::mining, 0, 0, 0, k::tab, k::controlFlag, false, Focus::mining, 0, 0, 0},
        {Focus::mining, 0, 0, 0, k::right, 0, true, Focus::upgrades, 0, 0, 0},
        {Focus::mining, 0, 0, 0, k::up, 0, true, Focus::back, 0, 0, 0},
        {Focus::mining, 0, 0, 0, k::left, 0, true, Focus::mining, 0, 0, 0},
        {Focus::upgrades, 5, 0, 0, k::right, 0, true, Focus::upgrades, 0, 0, 0},
        {Focus::upgrades, 0, 0, 0, k::left, 0, true, Focus::mining, 0, 0, 0},
        {Focus::upgrades, 3, 0, 0, k::left, 0, true, Focus::upgrades, 2, 0, 0},
        {Focus::upgrades, 0, 0, 0, k::down, 0, true, Focus::quantity, 0, 0, 0},
        {Focus::upgrades, 0, 0, 0, k::up, 0, true, Focus::back, 0, 0, 0},
        {Focus::equipment, 0, 0, 0, k::up, 0, true, Focus::quantity, 0, 0, 0},
        {Focus::equipment, 0, 1, 0, k::up, 0, true, Focus::equipment, 0, 0, 0},
        {Focus::equipment, 0, 2, 0, k::down, 0, true, Focus::equipment, 0, 2, 0},
        {Focus::equipment, 0, 0, 0, k::left, 0, true, Focus::mining, 0, 0, 0},
        {Focus::equipment, 0, 0, 0, k::right, 0, true, Focus::quantity, 0, 0, 0},
        {Focus::quantity, 0, 0, 0, k::left, 0, true, Focus::mining, 0, 0, 0},
        {Focus::quantity, 0, 0, 2, k::right, 0, true, Focus::quantity, 0, 0, 2},
        {Focus::quantity, 0, 0, 1, k::left, 0, true, Focus::quantity, 0, 0, 0},
        {Focus::quantity, 0, 0, 0, k::up, 0, true, Focus::upgrades, 0, 0, 0},
        {Focus::quantity, 0, 0, 0, k::down, 0, true, Focus::equipment, 0, 0, 0},
        {Focus::quantity, 0, 0, 2, k::returnKey, 0, true, Focus::quantity, 0, 0, 2},
        {Focus::back, 0, 0, 0, k::down, 0, true, Focus::upgrades, 0, 0, 0},
        {Focus::back, 0, 0, 0, k::left, 0, true, Focus::back, 0, 0, 0},
        {Focus::mining, 0, 0, 0, k::a, 0, false, Focus::mining, 0, 0, 0},
        {Focus::mining, 0, 0, 0, k::right, k::optionFlag, false, Focus::mining, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Clock clock;
        MinerGame game(environment(clock));
        game.focus = c.from;
        game.selectedUpgrade = c.upgrade;
        game.selectedProducer = c.producer;
        game.bulkIndex = c.bulk;
        std::vector<bool> backReports;
        game.onBackSelectionChange = [&](bool onBack) { backReports.push_back(onBack); };
        const bool handled = game.keyDown(key(c.code, c.modifiers));
        const std::string name = std::to_string(static_cast<int>(c.from)) + " key " + std::to_string(c.code);
        EXPECT_EQ(handled, c.handled) << name;
        EXPECT_EQ(game.focus, c.to) << name;
        EXPECT_EQ(game.selectedUpgrade, c.upgradeAfter) << name;
        EXPECT_EQ(game.selectedProducer, c.producerAfter) << name;
        EXPECT_EQ(game.bulkIndex, c.bulkAfter) << name;
        // A focus change is reported exactly once, also between two sections that are not Back:
        // mining to upgrades reports false. The count is asserted first because reading element 0
        // of an empty vector is undefined.
        if (c.to != c.from) {
            ASSERT_EQ(backReports.size(), 1u) << name;
            EXPECT_EQ(backReports[0], c.to == Focus::back) << name;
        }
    }
}

// The list shows four rows, so with six producers open the offset runs from 0 to 2. Keys move the
// selection and the list follows; scrolling moves the list and the selection follows.
TEST(MinerGame, EquipmentListScrollsWithTheSelection) {
    Clock clock;
    MinerGame game(environment(clock));
    game.economy.lifetime = MinerNumber(130000);  // six producers open
    ASSERT_EQ(game.economy.unlockedProducerCount(), 6);
    game.focus = Focus::equipment;
    game.selectedProducer = 4;
    EXPECT_TRUE(game.keyDown(key(k::down)));
    EXPECT_EQ(game.selectedProducer, 5);
    // Producer 5 must be visible, so the list starts at 2 and shows producers 2 to 5.
    EXPECT_EQ(game.producerOffset, 2);
    // At the last producer the key is still handled, but the selection does not wrap round.
    EXPECT_TRUE(game.keyDown(key(k::down)));
    EXPECT_EQ(game.selectedProducer, 5);

    // A delta this small does not amount to a row.
    game.scroll(0.05);
    EXPECT_EQ(game.producerOffset, 2);
    // A positive delta scrolls towards the start, and even 40 moves one row only. Producers 1 to 4
    // are now visible, so the selection is pulled from 5 to 4 to stay among them.
    game.scroll(40);
    EXPECT_EQ(game.producerOffset, 1);
    EXPECT_EQ(game.selectedProducer, 4);
    // NaN must not move the list, nor spoil the scrolling after it: the next calls still work.
    game.scroll(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(game.producerOffset, 1);
    // The first call brings the offset from 1 back to 2, and the second is held there by the end
    // of the list.
    game.scroll(-40);
    game.scroll(-40);
    EXPECT_EQ(game.producerOffset, 2);
}

// A new game has its focus on mining, so Return strikes the rock without any setup.
TEST(MinerGame, HeldReturnActivatesOnceAndBackGoesHome) {
    Clock clock;
    MinerGame game(environment(clock));
    int changes = 0, homes = 0;
    game.onChange = [&] { ++changes; };
    game.onGoHome = [&] { ++homes; };
    EXPECT_TRUE(game.keyDown(key(k::returnKey)));
    // The third argument marks a repeat from a held key. Repeats are swallowed, returning true, so
    // that they neither mine again nor pass on to something else.
    EXPECT_TRUE(game.keyDown(key(k::returnKey, 0, true)));
    EXPECT_TRUE(game.keyDown(key(k::space, 0, true)));
    EXPECT_EQ(game.economy.totalClicks, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(game.announcement, "+1 ore");
    game.focus = Focus::back;
    EXPECT_TRUE(game.keyDown(key(k::keypadEnter)));
    EXPECT_EQ(homes, 1);
}

// Runs both kinds of purchase, first without ore and then with enough. onChange counts successful
// purchases only, as a refusal alters nothing that needs saving.
TEST(MinerGame, PurchasesAndTheirMessages) {
    Clock clock;
    MinerGame game(environment(clock));
    int changes = 0;
    game.onChange = [&] { ++changes; };
    game.focus = Focus::upgrades;
    game.activate();
    EXPECT_EQ(game.announcement, "Need 100 ore.");
    game.focus = Focus::equipment;
    game.activate();
    EXPECT_EQ(game.announcement, "Not enough ore.");
    EXPECT_EQ(changes, 0);
    // 120 ore has to pay for both purchases. The Miner is bought first and must leave the 100 that
    // Sharp Pick costs.
    game.economy.balance = game.economy.lifetime = MinerNumber(120);
    game.activate();
    EXPECT_EQ(game.announcement, "Bought Miner.");
    game.focus = Focus::upgrades;
    game.activate();
    EXPECT_EQ(game.announcement, "Bought Sharp Pick.");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(game.economy.upgradeLevels[0], 1);
}

// Clicks are aimed at the centres of the rectangles the layout itself returns, so the table holds
// when the layout's measurements change. Each block has its own game, so no selection or ore
// carries over.
TEST(MinerGame, MouseTable) {
    const auto cards = minerlayout::upgradeCardRects(area);
    const auto segments = minerlayout::quantitySegmentRects(area);
    const auto rows = minerlayout::equipmentRowRects(area);
    const Rect mine = minerlayout::miningRect(area);
    auto mid = [](const Rect& r) { return Point{r.midX(), r.midY()}; };
    Clock clock;
    {
        MinerGame game(environment(clock));
        game.mouseDown(mid(mine), area);
        EXPECT_EQ(game.focus, Focus::mining);
        EXPECT_EQ(game.economy.totalClicks, 1);
    }
    {
        // Card 1 while upgrade 4 is selected: the page 3–5, its second card.
        MinerGame game(environment(clock));
        game.selectedUpgrade = 4;
        game.mouseDown(mid(cards[1]), area);
        EXPECT_EQ(game.focus, Focus::upgrades);
        EXPECT_EQ(game.selectedUpgrade, 4);
        // A click on a card tries to buy it as well as selecting it. Without ore the refusal names
        // the price, which also shows which upgrade was hit.
        EXPECT_EQ(game.announcement, "Need 50K ore.");
    }
    {
        MinerGame game(environment(clock));
        game.mouseDown(mid(segments[2]), area);
        EXPECT_EQ(game.focus, Focus::quantity);
        EXPECT_EQ(game.bulkIndex, 2);
        // Choosing a quantity buys nothing, so there is no message.
        EXPECT_EQ(game.announcement, "");
    }
    {
        MinerGame game(environment(clock));
        // One click on a row selects the producer and buys it, with 100 ore being enough for
        // producer 1.
        game.economy.balance = game.economy.lifetime = MinerNumber(100);
        game.mouseDown(mid(rows[1]), area);
        EXPECT_EQ(game.focus, Focus::equipment);
        EXPECT_EQ(game.selectedProducer, 1);
        EXPECT_EQ(game.economy.producerCounts[1], 1);
        // Row 3 shows no producer while three are open.
        game.mouseDown(mid(rows[3]), area);
        EXPECT_EQ(game.selectedProducer, 1);
        // A point two units in from the bottom right corner belongs to no control, and a click
        // there keeps the focus where it was.
        game.mouseDown(Point{area.width - 2, area.height - 2}, area);
        EXPECT_EQ(game.focus, Focus::equipment);
    }
}

TEST(MinerGame, IndicatorsAndPickaxe) {
    Clock clock;
    MinerGame game(environment(clock));
    EXPECT_EQ(game.strikeText(), "1");
    EXPECT_EQ(game.rateText(), "0");
    EXPECT_EQ(game.pickaxeSway(), 0);
    // 40 strikes in a row are more than the game keeps indicators for, so the list must stop at
    // its limit instead of growing.
    for (int i = 0; i < 40; ++i) game.strike();
    EXPECT_EQ(game.clickIndicators.size(), MinerGame::maxIndicators);
    double swung = 0;
    bool rested = false;
    // clock.now stands still here, so the animation advances by the 0.05 seconds passed in. The
    // limit of 300 frames, 15 seconds, keeps a pickaxe that never rests from hanging the test.
    for (int frame = 0; frame < 300 && !rested; ++frame) {
        game.update(clock.now, 0.05);
        swung += 0.05;
        rested = game.pickaxePhase == 0;
    }
    EXPECT_TRUE(rested);
    // The swing must last at least 1.2 seconds after the last strike, and the indicators must be
    // gone by the time it ends.
    EXPECT_GE(swung, 1.2);
    EXPECT_TRUE(game.clickIndicators.empty());

    // With the second argument true the pickaxe stays at rest even right after a strike.
    MinerGame still(environment(clock, true));
    still.strike();
    still.update(clock.now, 0.05);
    EXPECT_EQ(still.pickaxePhase, 0);
}

TEST(MinerGame, TextTable) {
    struct Case {
        double amount;
        const char* price;
    };
    // Prices are rounded up, so that the text does not promise less than is charged: 0.1 shows as
    // 1 and 999.2 as 1000. From the thousands on the short form takes over, as in 1.5K.
    const Case cases[] = {{0.1, "1"}, {1, "1"}, {9.96, "10"}, {12, "12"}, {999.2, "1000"}, {1500, "1.5K"}};
    for (const Case& c : cases) EXPECT_EQ(MinerGame::priceText(MinerNumber(c.amount)), c.price) << c.amount;
    Clock clock;
    MinerGame game(environment(clock));
    game.economy.producerCounts[0] = 1;
    EXPECT_EQ(game.rateText(), "0.1");
    game.economy.producerCounts[0] = 10;
    EXPECT_EQ(game.rateText(), "1.0");
    // Ten of the first producer make 1.0 and twelve of the second add 12. The sum reads 13 without
    // a decimal, unlike the smaller rates above.
    game.economy.producerCounts[1] = 12;
    EXPECT_EQ(game.rateText(), "13");
    game.economy.upgradeLevels[0] = 1;
    EXPECT_EQ(game.strikeText(), "1.5");
    // Only a true zero reads 0, as 0.1 is already rounded up to 1.
    EXPECT_EQ(MinerGame::priceText(MinerNumber()), "0");
}

TEST(MinerGame, RestoreReportsOreEarnedWhileAway) {
    Clock clock;
    MinerGame saver(environment(clock));
    saver.economy.producerCounts[0] = 20;  // 2.0 ore/s
    saver.economy.upgradeLevels[4] = 5;    // + 0.5 ore/s
    const files::Bytes saved = saver.saveData();

    MinerGame game(environment(clock));
    game.announcement = "before";
    // No time has passed since the save, so nothing was earned and the old message must stay.
    game.restore(saved);
    EXPECT_EQ(game.announcement, "before");
    // An hour at 2.5 ore per second is 2.5 × 3600 = 9000, shown as 9K.
    clock.now = clock.now.addingSeconds(3600);
    game.restore(saved);
    EXPECT_EQ(game.announcement, "Earned 9K ore while away.");
    EXPECT_NE(game.accessibilitySummary().find("Earned 9K ore while away."), std::string::npos);

    const files::Bytes before = game.saveData();
    // A lone brace is unfinished JSON. The parser's exception reaches the caller, and the equal
    // saves around it show that a failed restore leaves the running game untouched.
    EXPECT_THROW(game.restore(files::Bytes{'{'}), nlohmann::json::exception);
    EXPECT_EQ(game.saveData(), before);
}

// The host's save pass brings the clock up to now every second of any play: with nothing producing, that alone
// hands out the same bytes again (and a restore of them credits nothing), while a producing miner's save moves.
TEST(MinerGame, TheClockAloneLeavesAnIdleMinersSaveAsItWas) {
    Clock clock;
    MinerGame game(environment(clock));
    const files::Bytes first = game.saveData();
    clock.now = clock.now.addingSeconds(5);
    game.advanceClock();
    EXPECT_EQ(game.saveData(), first);

    MinerGame restored(environment(clock));
    clock.now = clock.now.addingSeconds(3600);
    restored.restore(first);
    // An hour away earns nothing without producers, however old the save is.
    EXPECT_TRUE(restored.economy.lastOfflineEarned.isZero());
    EXPECT_EQ(restored.economy.balance, game.economy.balance);

    // The producer count is itself part of the save, so the bytes differ from the first save.
    game.economy.producerCounts[0] = 20;
    game.advanceClock();
    const files::Bytes producing = game.saveData();
    EXPECT_NE(producing, first) << "a producer changes the save";
    clock.now = clock.now.addingSeconds(1);
    game.advanceClock();
    EXPECT_NE(game.saveData(), producing) << "the ore earned since";
}

TEST(MinerGame, DrawsWithoutPictures) {
    Clock clock;
    MinerGame game(environment(clock));
    game.focus = Focus::upgrades;
    // Upgrade 4 lies on the page of upgrades 3 to 5, which puts it on the middle card, cards[1].
    game.selectedUpgrade = 4;
    game.strike();
    gfx::ImageSurface surface(area, 2);
    {
        gfx::Context context = surface.context();
        game.draw(context, area);
    }
    // The selected middle card is outlined in grey (not affordable), the others in the faint white.
    const auto cards = minerlayout::upgradeCardRects(area);
    // 0.6 points are 1.2 pixels at scale 2, which samples just inside the top edge where the
    // outline runs. The same spot on the unselected card is the reference, so the check needs no
    // exact colours.
    const gfx::Pixel selected = surface.pixelAt({cards[1].midX(), cards[1].minY() + 0.6});
    const gfx::Pixel plain = surface.pixelAt({cards[0].midX(), cards[0].minY() + 0.6});
    EXPECT_GT(selected.red, plain.red + 40);
    // The two-stroke pickaxe stands in for the missing sprite somewhere in the mine.
    const Rect mine = minerlayout::miningRect(area);
    bool painted = false;
    // Looks at every second point and leaves both loops at the first pixel that is not
    // transparent.
    for (double x = mine.minX(); x < mine.maxX() && !painted; x += 2)
        for (double y = mine.minY(); y < mine.maxY() && !painted; y += 2) painted = surface.pixelAt({x, y}).alpha > 0;
    EXPECT_TRUE(painted);
}

}  // namespace
}  // namespace lumetto
