// The home screen: categories, the grid's focus model, favourites, the key-cap hints and the segmented track.
#include "app/AppSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/gfx/ImageSurface.h"
#include "support/TempDir.h"
#include "ui/GameMenuView.h"
#include "ui/SegmentedControl.h"
#include "ui/ShortcutButton.h"

#include <gtest/gtest.h>

using namespace lumetto;

namespace {

class GameMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
    }
    void TearDown() override {
        menu.reset();
        Clock::setShared(nullptr);
        MainQueue::setShared(nullptr);
    }
    GameMenuView& make() {
        menu = std::make_unique<GameMenuView>(settings);
        menu->onActivate = [this](ArcadeGame g) { activated.push_back(g); };
        menu->onOpenSettings = [this] { ++settingsOpened; };
        return *menu;
    }

    TempDir dir;
    ManualClock clock;
    ManualQueue queue{clock};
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
    m.toggleFavorite();
    EXPECT_EQ(m.selectedTab(), GameMenuTab::idle) << "the last favourite's own category";
    EXPECT_EQ(m.selectedGame(), ArcadeGame::farm);
    EXPECT_EQ(m.availableTabs().size(), 3u);

    defaults.setStringArray("favoriteGames", {"idleCombat"});
    m.reloadTiles(false);
    EXPECT_EQ(m.availableTabs().size(), 3u) << "idleCombat alone is no favourite tab";
}

TEST_F(GameMenuTest, HeaderFocusModel) {
    auto& m = make();
    std::vector<bool> settingsFocus;
    m.onSettingsSelectionChange = [&](bool selected) { settingsFocus.push_back(selected); };
    const double gridHeight = m.preferredHeight();
    m.moveSelection(0, -1);
    EXPECT_TRUE(m.isCategorySelected());
    EXPECT_EQ(m.preferredHeight(), gridHeight - 28);
    EXPECT_TRUE(m.playButton().isHidden());
    m.toggleFavorite();
    EXPECT_TRUE(settings.favoriteGames().empty()) << "F does nothing while the header has the focus";
    m.moveSelection(0, -1);
    EXPECT_TRUE(m.isSettingsSelected());
    EXPECT_EQ(settingsFocus, (std::vector<bool>{true}));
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
    m.cycleCategory(false);
    EXPECT_EQ(m.selectedTab(), GameMenuTab::arcade) << "Tab on the last category wraps";
    m.cycleCategory(true);
    EXPECT_EQ(m.selectedTab(), GameMenuTab::idle);
    m.moveSelection(1, 0);
    EXPECT_EQ(m.selectedTab(), GameMenuTab::idle) << "Right on the last category stays";
}

TEST(ShortcutButton, KeyCapsAndWidths) {
    struct Case {
        const char* shortcut;
        std::vector<std::string> caps;
        double keysWidth;
    };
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
        auto context = surface.context();
        drawSegmentedControl(context, {{"A", 0, 1}, {"B", 1, 1}}, gfx::Color::white(0.15), true,
                             Rect(0, 0, 2 * 40 + 2, 20), 40, 1);
    }
    auto knob = surface.pixelAt({46, 10});   // inside the knob, left of its label
    auto track = surface.pixelAt({20, 3});   // inside the track under the first segment
    auto outside = surface.pixelAt({110, 10});
    EXPECT_GT(knob.red, 230);
    EXPECT_LT(track.red, 60);
    EXPECT_EQ(track.alpha, 255);
    EXPECT_EQ(outside.alpha, 0);
}

}  // namespace
