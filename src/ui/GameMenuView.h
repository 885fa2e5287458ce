// The home screen of the open panel: the category switch, the grid of game tiles and the two key hints. It
// keeps the home screen's keyboard focus: a tile, the category switch, or one of the host's two round buttons.
#pragma once

#include "ui/MenuSettings.h"
#include "ui/GameMenuControls.h"
#include "ui/ShortcutButton.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumetto {

// Holds the home screen's selection state and hands what the user picks to the host through
// callbacks that may be left unset. The focus is spread over three flags for the controls outside
// the grid; with all three clear, the grid has it and selectedIndex_ is the place in it.
// Favourites come from the MenuSettings passed in, while the tiles, the switch and the two hint
// buttons belong to the view.
class GameMenuView : public View {
public:
    explicit GameMenuView(MenuSettings& settings);

    std::function<void(ArcadeGame)> onActivate;
    std::function<void(bool)> onSettingsSelectionChange;
    std::function<void()> onOpenSettings;
    std::function<void()> onOpenLeaderboard;
    std::function<void(bool)> onLeaderboardSelectionChange;
    std::function<void()> onHeightChange;

    GameMenuTab selectedTab() const { return selectedTab_; }
    int selectedIndex() const { return selectedIndex_; }
    bool isSettingsSelected() const { return isSettingsSelected_; }
    bool isLeaderboardSelected() const { return isLeaderboardSelected_; }
    bool isCategorySelected() const { return isCategorySelected_; }
    // Grid focus is derived, not stored: clearing the three flags is what gives it to the grid, so
    // a new focus target needs a term here too.
    bool isGridFocused() const { return !isSettingsSelected_ && !isLeaderboardSelected_ && !isCategorySelected_; }

    std::vector<ArcadeGame> visibleGames(GameMenuTab tab) const;
    std::vector<GameMenuTab> availableTabs() const;
    std::optional<ArcadeGame> selectedGame() const;
    int columnCount() const;
    // Division rounded up: 7 games in 3 columns give (7 + 2) / 3 = 3 rows. An empty grid returns
    // before the division; otherwise columns must be above zero.
    static int rowCount(int count, int columns) { return count == 0 ? 0 : (count + columns - 1) / columns; }
    static int gridMove(int index, int dx, int dy, int count, int columns);

    void reloadTiles(bool animated);
    void resetSelection();
    void focusSettings();
    void focusLeaderboard();
    // Plays the navigate cue when the move changed something; answers whether it did.
    bool moveSelection(int dx, int dy);
    void cycleCategory(bool backward);
    void activateSelection();
    void toggleFavorite();
    void selectTab(GameMenuTab tab, bool animated);
    double preferredHeight() const;

    int readyCropCount() const { return readyCropCount_; }
    void setReadyCropCount(int count);

    // The enum's number is the index, unchecked, so tiles_ must hold a tile for each game in enum
    // order before this is called.
    GameTile& tile(ArcadeGame game) { return *tiles_[static_cast<std::size_t>(game)]; }
    GameCategorySwitch& categorySwitch() { return categorySwitch_; }
    ShortcutButton& playButton() { return playButton_; }
    ShortcutButton& favoriteButton() { return favoriteButton_; }

    void layout() override;

private:
    template <typename Visit>
    void forEachVisibleGame(GameMenuTab tab, Visit visit) const;
    int visibleGameCount(GameMenuTab tab) const;
    bool moveFocus(int dx, int dy);
    void setSettingsSelected(bool selected);
    void setLeaderboardSelected(bool selected);
    void setCategorySelected(bool selected);
    void refreshFocusDisplay();
    void tileClicked(ArcadeGame game);
    std::optional<int> hoveredIndex() const;
    void heightChanged() {
        if (onHeightChange) onHeightChange();
    }

    // Held by reference, so the settings must outlive the view.
    MenuSettings& settings_;
    GameMenuTab selectedTab_ = GameMenuTab::arcade;
    int selectedIndex_ = 0;
    bool isSettingsSelected_ = false;
    bool isLeaderboardSelected_ = false;
    std::vector<std::unique_ptr<GameTile>> tiles_;
    int readyCropCount_ = 0;
    ShortcutButton playButton_{"Space", "to play"};
    ShortcutButton favoriteButton_{"F", "to favorite"};
    GameCategorySwitch categorySwitch_;
    bool isCategorySelected_ = false;
};

}  // namespace lumetto
