// The home screen: categories, the grid's focus model, favourites, the key-cap hints and the segmented track.
#include "ui/HighlightAnimator.h"
#include "app/AppSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "support/RecordedSounds.h"
#include "support/TempDir.h"
#include "support/TestViewHost.h"
#include "ui/GameMenuView.h"
#include "games/SegmentedControl.h"
#include "ui/ShortcutButton.h"

#include <gtest/gtest.h>

using namespace lumetto;

namespace {

// The settings live in a file inside a temporary directory, so a test begins without favourites
// from an earlier one or from the user. The menu's callbacks are recorded here, and each test
// builds its menu with make.
class GameMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
    }
    void TearDown() override {
        // The menu is destroyed first, while the clock and queue it was built under are still
        // installed.
        menu.reset();
        Clock::setShared(nullptr);
        MainQueue::setShared(nullptr);
    }
    // Replaces any earlier menu, so a reference from a previous call is dead after this. The
    // settings belong to the fixture and carry over: a favourite set in one menu shows in the
    // next.
    GameMenuView& make() {
        menu = std::make_unique<GameMenuView>(settings);
        menu->onActivate = [this](ArcadeGame g) { activated.push_back(g); };
        menu->onOpenSettings = [this] { ++settingsOpened; };
        return *menu;
    }

    TempDir dir;
    ManualClock clock;
    ManualQueue queue{clock};
    // Order matters from here up and down: the file lies in dir, the settings use the defaults,
    // and the menu uses the settings. Members are destroyed in reverse, so each goes before what
    // it depends on.
    Defaults defaults{dir.path() / "defaults.json"};
    AppSettings settings{defaults};
    std::unique_ptr<GameMenuView> menu;
    std::vector<ArcadeGame> activated;
    int settingsOpened = 0;
};

TEST(GameMenuGrid, MoveRule) {
    struct Case {
        int index, dx, dy, count, columns, expected;
    };
    // Left and Right step through the tiles as one list and stop at its ends. Up and Down jump by
    // a whole row, but only to a tile that exists: from 1 down to 1 + 3 = 4, while 4 + 3 = 7 is
    // beyond six tiles and stays at 4.
    for (auto c : std::vector<Case>{{2, 1, 0, 6, 3, 3},    // Right at a row's end continues on the next row
                                    {3, -1, 0, 6, 3, 2},   // Left at a row's start goes back a row
                                    {5, 1, 0, 6, 3, 5},    // Right on the last tile stays
                                    {1, 0, 1, 6, 3, 4},    // Down
                                    {4, 0, 1, 6, 3, 4},    // Down with no tile below stays
                                    {2, 0, 1, 3, 3, 2},    // a single row
                                    {0, 1, 0, 0, 3, 0}}) {  // no tiles
        EXPECT_EQ(GameMenuView::gridMove(c.index, c.dx, c.dy, c.count, c.columns), c.expected)
            << c.index << " " << c.dx << "," << c.dy;
    }
}

TEST_F(GameMenuTest, StartsOnArcadeAndActivatesTheSelectedTile) {
    auto& m = make();
    EXPECT_EQ(m.selectedTab(), GameMenuTab::arcade);
    EXPECT_EQ(m.availableTabs().size(), 3u);
    // The selection starts on the first tile, runner, so one step right lands on snake.
    m.moveSelection(1, 0);
    m.activateSelection();
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0], ArcadeGame::snake);
    // Two rows of three tiles: 56·2 + 8 + 32 + 8 + 22 + 6.
    EXPECT_EQ(m.preferredHeight(), 188);
}

TEST_F(GameMenuTest, FavouritesTabComesAndGoes) {
    auto& m = make();
    m.selectTab(GameMenuTab::idle, false);
    m.moveSelection(1, 0);  // farm
    m.toggleFavorite();
    EXPECT_EQ(m.availableTabs().front(), GameMenuTab::favorites);
    m.selectTab(GameMenuTab::favorites, false);
    ASSERT_EQ(m.selectedGame(), ArcadeGame::farm);
    // Removing the last favourite takes away the very tab that is showing. The menu has to move to
    // another category and keep the same game selected.
    m.toggleFavorite();
    EXPECT_EQ(m.selectedTab(), GameMenuTab::idle) << "the last favourite's own category";
    EXPECT_EQ(m.selectedGame(), ArcadeGame::farm);
    EXPECT_EQ(m.availableTabs().size(), 3u);

    // Written to the store behind the menu's back, so the tabs change only through the reloadTiles
    // call. A game that is not available yet does not earn the Favorites tab by itself.
    defaults.setStringArray("favoriteGames", {"idleCombat"});
    m.reloadTiles(false);
    EXPECT_EQ(m.availableTabs().size(), 3u) << "idleCombat alone is no favourite tab";
}

TEST_F(GameMenuTest, HeaderFocusModel) {
    auto& m = make();
    std::vector<bool> settingsFocus;
    m.onSettingsSelectionChange = [&](bool selected) { settingsFocus.push_back(selected); };
    const double gridHeight = m.preferredHeight();
    // The grid starts on its top row, so Up leaves it for the category switch; a second Up reaches
    // the settings button.
    m.moveSelection(0, -1);
    EXPECT_TRUE(m.isCategorySelected());
    // The hint row goes while the header has the focus, and its 22 + 6 = 28 points with it: 188
    // becomes 160.
    EXPECT_EQ(m.preferredHeight(), gridHeight - 28);
    EXPECT_TRUE(m.playButton().isHidden());
    m.toggleFavorite();
    EXPECT_TRUE(settings.favoriteGames().empty()) << "F does nothing while the header has the focus";
    m.moveSelection(0, -1);
    EXPECT_TRUE(m.isSettingsSelected());
    EXPECT_EQ(settingsFocus, (std::vector<bool>{true}));
    // The leaderboard button stands to the left of the settings button. Going there and back
    // leaves the settings button selected for the activation that follows.
    m.moveSelection(-1, 0);
    EXPECT_TRUE(m.isLeaderboardSelected());
    m.moveSelection(1, 0);
    m.activateSelection();
    EXPECT_EQ(settingsOpened, 1);
    m.resetSelection();
    EXPECT_TRUE(m.isGridFocused());
    EXPECT_EQ(m.preferredHeight(), gridHeight);
}

TEST_F(GameMenuTest, IdleGridHasTwoColumnsAndTabsWrap) {
    auto& m = make();
    m.selectTab(GameMenuTab::idle, false);
    EXPECT_EQ(m.columnCount(), 2);
    m.moveSelection(1, 0);
    m.moveSelection(0, -1);
    EXPECT_TRUE(m.isCategorySelected());
    // false steps forward and true backward. Both wrap, unlike the arrow keys, which stop at the
    // last category.
    m.cycleCategory(false);
    EXPECT_EQ(m.selectedTab(), GameMenuTab::arcade) << "Tab on the last category wraps";
    m.cycleCategory(true);
    EXPECT_EQ(m.selectedTab(), GameMenuTab::idle);
    m.moveSelection(1, 0);
    EXPECT_EQ(m.selectedTab(), GameMenuTab::idle) << "Right on the last category stays";
}

TEST_F(GameMenuTest, GridMovesStartFromTheHoveredTileAndReportTheNavigateCue) {
    struct Case {
        int start;
        // The tile under the pointer, if there is one. It becomes the starting point of the move
        // in place of the selected tile: with pong at index 2 hovered, Right ends at 3 from any
        // start.
        std::optional<ArcadeGame> hovered;
        int dx, dy;
        int index;
        // True when the selection ends on another tile within the grid. With shooter hovered,
        // Right cannot go beyond index 5, but the jump from 0 to 5 counts. Leaving for the header
        // is silent.
        bool cue;
        bool categoryFocused;
    };
    // Arcade: runner snake pong / breakout fallingBlocks shooter.
    for (auto c : std::vector<Case>{{0, std::nullopt, 1, 0, 1, true, false},
                                    {5, std::nullopt, 1, 0, 5, false, false},  // last tile: stays, no cue
                                    {4, std::nullopt, 0, 1, 4, false, false},  // nothing below
                                    {1, std::nullopt, 0, -1, 1, false, true},  // top row: up to the switch
                                    {0, ArcadeGame::pong, 1, 0, 3, true, false},
                                    {5, ArcadeGame::pong, 1, 0, 3, true, false},
                                    {2, ArcadeGame::pong, 1, 0, 3, true, false},
                                    {0, ArcadeGame::shooter, 1, 0, 5, true, false},  // only the hover jump moved
                                    {4, ArcadeGame::snake, 0, -1, 1, false, true}}) {  // hover, then up: silent
        lumetto::testing::RecordedSounds sounds;
        // A new menu for each row puts the selection back on index 0, from which the steps right
        // reach the starting tile.
        auto& m = make();
        for (int i = 0; i < c.start; ++i) m.moveSelection(1, 0);
        ASSERT_EQ(m.selectedIndex(), c.start);
        // Throws away the cues of the preparing steps, so the list read later belongs to the one
        // move under test.
        sounds.take();
        if (c.hovered) m.tile(*c.hovered).highlight.hovered = true;
        const bool cue = m.moveSelection(c.dx, c.dy);
        const std::string what = std::to_string(c.start) + " " + std::to_string(c.dx) + "," + std::to_string(c.dy);
        EXPECT_EQ(m.selectedIndex(), c.index) << what;
        EXPECT_EQ(cue, c.cue) << what;
        // The returned flag and the sound must agree: one navigate cue when it is true, none when
        // it is false.
        EXPECT_EQ(sounds.take(), cue ? std::vector<SoundCue>{SoundCue::navigate} : std::vector<SoundCue>{}) << what;
        EXPECT_EQ(m.isCategorySelected(), c.categoryFocused) << what;
    }
}

TEST_F(GameMenuTest, ClicksFavouritesAndTheSwitchMakeTheirCues) {
    lumetto::testing::RecordedSounds sounds;
    auto& m = make();
    // Pressing is enough to activate a tile; no release is sent.
    m.tile(ArcadeGame::snake).mouseDown(MouseEvent{});
    EXPECT_EQ(activated, std::vector<ArcadeGame>{ArcadeGame::snake});
    SettingsButton loud, quiet;
    quiet.playsPressSound = false;
    loud.mouseDown(MouseEvent{});
    quiet.mouseDown(MouseEvent{});
    EXPECT_EQ(sounds.take(), (std::vector<SoundCue>{SoundCue::click, SoundCue::click}))
        << "a tile and a round button click on mouse-down; a button without its press sound is silent";

    m.toggleFavorite();
    EXPECT_EQ(sounds.take(), std::vector<SoundCue>{SoundCue::select});
    m.moveSelection(0, -1);
    sounds.take();
    m.toggleFavorite();
    EXPECT_TRUE(sounds.take().empty()) << "F with the header focused does nothing, silently";

    // Calls the handler that the menu installed, as a click on the switch would. The second call
    // names the tab already showing and must stay silent, so two calls leave one cue.
    m.categorySwitch().onSelect(GameMenuTab::puzzles, true);
    m.categorySwitch().onSelect(GameMenuTab::puzzles, true);
    EXPECT_EQ(sounds.take(), std::vector<SoundCue>{SoundCue::navigate}) << "only a click that changes the tab";
}

TEST_F(GameMenuTest, LayoutPlacesTilesSwitchAndHints) {
    struct Case {
        GameMenuTab tab;
        std::size_t position;
        Rect frame;
    };
    // Width 320: content 302; three columns of 95⅓ (rounded outwards), or two of 147 on the Idle tab.
    const std::vector<Case> table{
        {GameMenuTab::arcade, 0, Rect(8, 100, 96, 56)},    {GameMenuTab::arcade, 1, Rect(111, 100, 96, 56)},
        {GameMenuTab::arcade, 2, Rect(214, 100, 96, 56)},  {GameMenuTab::arcade, 3, Rect(8, 36, 96, 56)},
        {GameMenuTab::arcade, 5, Rect(214, 36, 96, 56)},   {GameMenuTab::puzzles, 2, Rect(214, 36, 96, 56)},
        {GameMenuTab::idle, 0, Rect(8, 36, 147, 56)},      {GameMenuTab::idle, 1, Rect(163, 36, 147, 56)},
    };
    auto& m = make();
    for (const auto& c : table) {
        m.selectTab(c.tab, false);
        // Read after the tab is chosen, because the height follows the number of rows: 188 for
        // two, 124 for one. The switch hangs from the top edge, so its position depends on it.
        const double H = m.preferredHeight();
        m.setFrame(Rect(0, 0, 320, H));
        m.layout();
        const ArcadeGame game = m.visibleGames(c.tab).at(c.position);
        EXPECT_EQ(m.tile(game).frame(), c.frame) << toString(c.tab) << " " << c.position;
        EXPECT_FALSE(m.tile(game).isHidden());
        EXPECT_EQ(m.categorySwitch().frame(), Rect(8, H - 24, 302, 20));
        const double pw = m.playButton().preferredWidth(), fw = m.favoriteButton().preferredWidth();
        EXPECT_EQ(m.playButton().frame(), Rect(8, 6, pw, 22));
        // The right edge is fixed at 310, where the content ends, and the hint grows to the left
        // from there.
        EXPECT_EQ(m.favoriteButton().frame(), Rect(320 - 10 - fw, 6, fw, 22));
    }
    // The table ends on the Idle tab, so that is the category showing here. Its unavailable game
    // is still laid out and visible.
    EXPECT_TRUE(m.tile(ArcadeGame::runner).isHidden()) << "tiles of other categories hide";
    EXPECT_TRUE(m.tile(ArcadeGame::idleCombat).isHidden());
    // One row: 56 + 32 + 8 + 22 + 6.
    EXPECT_EQ(m.preferredHeight(), 124);
}

TEST_F(GameMenuTest, SwitchClickPicksTheNearestSlotAndTheLeftOneOnATie) {
    auto& m = make();
    GameCategorySwitch& sw = m.categorySwitch();
    std::vector<GameMenuTab> picked;
    // Takes the place of the menu's own handler, so a pick is only recorded and the selected tab
    // stays the same from row to row.
    sw.onSelect = [&](GameMenuTab tab, bool animated) {
        EXPECT_TRUE(animated);
        picked.push_back(tab);
    };
    sw.setFrame(Rect(0, 0, 302, 20));
    const double seg = sw.segmentWidth(), inset = sw.style.inset;
    EXPECT_EQ(seg, std::ceil(seg)) << "whole points";
    // The track can be narrower than the switch's frame; the last row below clicks in the space
    // left over on the right and picks nothing.
    EXPECT_EQ(sw.trackRect(), Rect(0, 0, 3 * seg + 2 * inset, 20));
    struct Case {
        double x;
        std::optional<GameMenuTab> tab;
    };
    // Slot centres lie at inset + 0.5, 1.5 and 2.5 segments, so a click at inset + seg is equally
    // far from the first two. The positions are computed from the measured segment width and not
    // written as fixed numbers.
    for (auto c : std::vector<Case>{{inset + seg * 0.5, GameMenuTab::arcade},
                                    {inset + seg * 1.5, GameMenuTab::puzzles},
                                    {inset + seg * 2.9, GameMenuTab::idle},
                                    {inset + seg, GameMenuTab::arcade},  // exactly between: the left one
                                    {inset + 2 * seg, GameMenuTab::puzzles},
                                    {3 * seg + 2 * inset + 4, std::nullopt}}) {  // right of the track
        picked.clear();
        sw.mouseDown(lumetto::testing::mouseEvent(MouseEvent::Type::down, Point{c.x, 10}));
        if (c.tab) {
            // Guards the read of picked[0]. A click on the tab that is already selected must
            // report too, as the first row shows.
            ASSERT_EQ(picked.size(), 1u) << c.x;
            EXPECT_EQ(picked[0], *c.tab) << c.x;
        } else {
            EXPECT_TRUE(picked.empty()) << c.x;
        }
    }
}

TEST_F(GameMenuTest, SwitchTweensRetimeWhenTheFavouritesTabComesAndJumpUnderReducedMotion) {
    auto& m = make();
    // Puts the menu in a window for the animated updates below.
    lumetto::testing::TestViewHost host(&m);
    GameCategorySwitch& sw = m.categorySwitch();
    const std::vector<GameMenuTab> three{GameMenuTab::arcade, GameMenuTab::puzzles, GameMenuTab::idle};
    const std::vector<GameMenuTab> four{GameMenuTab::favorites, GameMenuTab::arcade, GameMenuTab::puzzles,
                                        GameMenuTab::idle};

    sw.update(three, GameMenuTab::puzzles, true);
    EXPECT_EQ(sw.position().duration, 0.18);
    // Slots count from 0, so Puzzles is slot 1 while there are three tabs.
    EXPECT_EQ(sw.position().to, 1);
    EXPECT_TRUE(sw.isAnimating());
    // One second is well past the 0.18 s tween. Moving the clock runs nothing by itself; the drain
    // lets the animation timer notice that it is done.
    clock.advance(1);
    queue.drain();
    EXPECT_FALSE(sw.isAnimating()) << "the timer stops once both tweens rest";
    EXPECT_EQ(sw.position().value(), 1);

    // The Favorites tab arrives: the knob keeps marking Puzzles, now at slot 2, over 0.2 s.
    sw.update(four, GameMenuTab::puzzles, true);
    EXPECT_EQ(sw.position().duration, 0.2);
    EXPECT_EQ(sw.position().to, 2);
    // The arrival of the extra tab is a tween of its own, from 0 to 1, that widens the track from
    // three segments to four while the knob moves.
    EXPECT_EQ(sw.favorites().to, 1);
    EXPECT_TRUE(sw.favorites().isRunning());
    // Half of the 0.2 s, so the track has to be strictly between its two widths.
    clock.advance(0.1);
    queue.drain();
    EXPECT_GT(sw.trackRect().width(), 3 * sw.segmentWidth() + 2);
    EXPECT_LT(sw.trackRect().width(), 4 * sw.segmentWidth() + 2);
    clock.advance(1);
    queue.drain();
    EXPECT_EQ(sw.trackRect().width(), 4 * sw.segmentWidth() + 2);

    // The query is global, so it is put back right after the one update that needs it and cannot
    // reach the tests that follow.
    setReduceMotionQuery([] { return true; });
    sw.update(four, GameMenuTab::idle, true);
    setReduceMotionQuery(nullptr);
    EXPECT_FALSE(sw.isAnimating()) << "no timer under reduced motion";
    EXPECT_EQ(sw.position().value(), 3);
}

TEST_F(GameMenuTest, FarmBadgeReplacesTheStarAndCarriesTheCount) {
    auto& m = make();
    GameTile& farm = m.tile(ArcadeGame::farm);
    // The count is given to the menu, which passes it on to the farm tile.
    m.setReadyCropCount(3);
    EXPECT_EQ(farm.readyCropCount(), 3);
    EXPECT_EQ(farm.accessibilityLabel(), "Farm, 3 crops ready to harvest");
    m.setReadyCropCount(0);
    EXPECT_EQ(farm.accessibilityLabel(), "Farm");
    EXPECT_EQ(m.tile(ArcadeGame::idleCombat).accessibilityLabel(), "Idle Combat, not available yet");
}

TEST(ShortcutButton, KeyCapsAndWidths) {
    struct Case {
        const char* shortcut;
        std::vector<std::string> caps;
        double keysWidth;
    };
    // Two spaces separate one cap from the next. Each cap here is 16 wide with a gap of 2, so
    // "Ctrl  Space" needs 16 + 2 + 16 = 34, and an empty shortcut has no caps and no width.
    for (const auto& c : std::vector<Case>{{"Space", {"Space"}, 16},
                                           {"F", {"F"}, 16},
                                           {"Ctrl  Space", {"Ctrl", "Space"}, 34},
                                           {"", {}, 0}}) {
        ShortcutButton button(c.shortcut, "");
        EXPECT_EQ(button.keyCaps(), c.caps) << c.shortcut;
        EXPECT_EQ(button.keysWidth(), c.keysWidth) << c.shortcut;
        EXPECT_EQ(button.preferredWidth(), c.keysWidth + 3) << c.shortcut;
    }
}

TEST(SegmentedControl, KnobIsLightAndTrackDark) {
    gfx::ImageSurface surface(Size{120, 20}, 2);
    {
        // The context is confined to this block, so drawing has ended before the pixels are read.
        auto context = surface.context();
        drawSegmentedControl(context, {{"A", 0, 1}, {"B", 1, 1}}, gfx::Color::white(0.15), true,
                             Rect(0, 0, 2 * 40 + 2, 20), 40, 1);
    }
    auto knob = surface.pixelAt({46, 10});   // inside the knob, left of its label
    auto track = surface.pixelAt({20, 3});   // inside the track under the first segment
    // The track is 2 · 40 + 2 = 82 points wide, so x = 110 lies beyond it and must stay fully
    // transparent.
    auto outside = surface.pixelAt({110, 10});
    EXPECT_GT(knob.red, 230);
    EXPECT_LT(track.red, 60);
    EXPECT_EQ(track.alpha, 255);
    EXPECT_EQ(outside.alpha, 0);
}

}  // namespace
