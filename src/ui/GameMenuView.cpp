/*
 * Runs the home menu: it decides which games a tab shows, which of them is selected, and where the
 * keyboard focus is. Focus is held in three flags, for leaderboard, settings and category switch;
 * moveFocus treats none of them set as focus on the grid. Tiles are made once for all games, then
 * hidden or shown as the tab changes, with the lists worked out afresh from the settings. A change
 * of tab or favourites corrects the tab and index first, then refreshes tiles and switch, and last
 * reports the new height.
 */
#include "ui/GameMenuView.h"

#include <algorithm>
#include <cmath>

#include "platform/sound/SoundPlaying.h"

namespace lumetto {

namespace {

// A game named neither here nor in isIdle lands in Arcade, both in homeTab and in the visible
// lists.
bool isPuzzle(ArcadeGame g) {
    return g == ArcadeGame::twenty48 || g == ArcadeGame::solitaire || g == ArcadeGame::wordScramble;
}
// idleCombat belongs here although the Idle tab does not list it; without it the game would turn
// up in Arcade.
bool isIdle(ArcadeGame g) { return g == ArcadeGame::miner || g == ArcadeGame::farm || g == ArcadeGame::idleCombat; }

GameMenuTab homeTab(ArcadeGame g) {
    if (isIdle(g)) return GameMenuTab::idle;
    if (isPuzzle(g)) return GameMenuTab::puzzles;
    return GameMenuTab::arcade;
}

// Gives -1 for a game that is not in the list, so callers must check or clamp before using it as
// an index.
int indexOf(const std::vector<ArcadeGame>& games, ArcadeGame game) {
    auto it = std::find(games.begin(), games.end(), game);
    return it == games.end() ? -1 : static_cast<int>(it - games.begin());
}

}  // namespace

GameMenuView::GameMenuView(MenuSettings& settings) : settings_(settings) {
    // Tiles are later looked up by the game's enum value, so allArcadeGames has to be in enum
    // order.
    for (auto game : allArcadeGames) {
        auto tile = std::make_unique<GameTile>(game);
        tile->onClick = [this, game] { tileClicked(game); };
        // The view tree gets a plain pointer; tiles_ keeps ownership, and the tile stays at its
        // address when the vector grows.
        addSubview(tile.get());
        tiles_.push_back(std::move(tile));
    }
    categorySwitch_.onSelect = [this](GameMenuTab tab, bool animated) {
        setLeaderboardSelected(false);
        setSettingsSelected(false);
        setCategorySelected(true);
        // selectTab may refuse the tab or find it already selected, so the sound depends on a real
        // change.
        const GameMenuTab before = selectedTab_;
        selectTab(tab, animated);
        if (selectedTab_ != before) playSound(SoundCue::navigate);
    };
    addSubview(&categorySwitch_);
    playButton_.accessibilityLabel = "Play selected game, Space";
    playButton_.onClick = [this] { activateSelection(); };
    favoriteButton_.onClick = [this] { toggleFavorite(); };
    addSubview(&playButton_);
    addSubview(&favoriteButton_);
    reloadTiles(false);
}

// The one rule for what a tab shows, shared by the list and the count so they cannot disagree.
// Games come in the order of allArcadeGames, not in the order they were made favourites.
template <typename Visit>
void GameMenuView::forEachVisibleGame(GameMenuTab tab, Visit visit) const {
    const auto favorites = tab == GameMenuTab::favorites ? settings_.favoriteGames() : std::set<ArcadeGame>{};
    for (auto g : allArcadeGames) {
        bool shown = false;
        switch (tab) {
            case GameMenuTab::favorites:
                shown = g != ArcadeGame::idleCombat && favorites.count(g) > 0;
                break;
            case GameMenuTab::arcade:
                shown = !isPuzzle(g) && !isIdle(g);
                break;
            case GameMenuTab::puzzles:
                shown = isPuzzle(g);
                break;
            case GameMenuTab::idle:
                // idleCombat is left out here and under Favorites, and the other two tabs exclude
                // it as well, so its tile stays hidden.
                shown = g == ArcadeGame::miner || g == ArcadeGame::farm;
                break;
        }
        if (shown) visit(g);
    }
}

std::vector<ArcadeGame> GameMenuView::visibleGames(GameMenuTab tab) const {
    std::vector<ArcadeGame> games;
    forEachVisibleGame(tab, [&games](ArcadeGame game) { games.push_back(game); });
    return games;
}

int GameMenuView::visibleGameCount(GameMenuTab tab) const {
    int count = 0;
    forEachVisibleGame(tab, [&count](ArcadeGame) { ++count; });
    return count;
}

// Favorites exists only while it has something to show, and then comes first, the order the
// switch's slots expect.
std::vector<GameMenuTab> GameMenuView::availableTabs() const {
    std::vector<GameMenuTab> tabs;
    if (!visibleGames(GameMenuTab::favorites).empty()) tabs.push_back(GameMenuTab::favorites);
    tabs.insert(tabs.end(), {GameMenuTab::arcade, GameMenuTab::puzzles, GameMenuTab::idle});
    return tabs;
}

std::optional<ArcadeGame> GameMenuView::selectedGame() const {
    auto games = visibleGames(selectedTab_);
    if (games.empty()) return std::nullopt;
    // An index past the end picks the last game: index 4 among three games gives index 2. The
    // lower bound is not checked, so the index must be kept at zero or above.
    return games[static_cast<std::size_t>(std::min(selectedIndex_, static_cast<int>(games.size()) - 1))];
}

int GameMenuView::columnCount() const {
    return selectedTab_ == GameMenuTab::idle && visibleGameCount(GameMenuTab::idle) == 2 ? 2 : 3;
}

// Sideways moves run through the whole list, so with three columns right from 2 goes to 3, at the
// start of the next row. A vertical move that would leave the list is dropped: among five games,
// down from 2 would be 5 and stays at 2.
int GameMenuView::gridMove(int index, int dx, int dy, int count, int columns) {
    if (count <= 0) return 0;
    if (dx != 0) index = std::clamp(index + dx, 0, count - 1);
    if (dy != 0) {
        const int moved = index + dy * columns;
        if (moved >= 0 && moved < count) index = moved;
    }
    return index;
}

// Clears no other flag, so callers must do that themselves. The early return keeps the host from
// hearing about changes that did not happen. The height is reported because the row of buttons
// depends on the focus.
void GameMenuView::setSettingsSelected(bool selected) {
    if (selected == isSettingsSelected_) return;
    isSettingsSelected_ = selected;
    refreshFocusDisplay();
    if (onSettingsSelectionChange) onSettingsSelectionChange(selected);
    heightChanged();
}

void GameMenuView::setLeaderboardSelected(bool selected) {
    if (selected == isLeaderboardSelected_) return;
    isLeaderboardSelected_ = selected;
    refreshFocusDisplay();
    if (onLeaderboardSelectionChange) onLeaderboardSelectionChange(selected);
    heightChanged();
}

void GameMenuView::setCategorySelected(bool selected) {
    if (selected == isCategorySelected_) return;
    isCategorySelected_ = selected;
    refreshFocusDisplay();
    heightChanged();
}

void GameMenuView::refreshFocusDisplay() {
    const auto game = selectedGame();
    // With no selected game the comparison is false for all tiles, so none is highlighted.
    for (auto& tile : tiles_) tile->setSelected(isGridFocused() && game == tile->game);
    categorySwitch_.isSelected = isCategorySelected_;
    categorySwitch_.refreshFocus();
    playButton_.setHidden(!isGridFocused());
    favoriteButton_.setHidden(!isGridFocused());
    const bool favorite = game && settings_.favoriteGames().count(*game) > 0;
    favoriteButton_.setCaption(favorite ? "to unfavorite" : "to favorite");
    if (game) {
        const std::string name(title(*game));
        favoriteButton_.accessibilityLabel =
            favorite ? "Remove " + name + " from favorites, F" : "Add " + name + " to favorites, F";
    }
    favoriteButton_.setNeedsDisplay();
    // The caption changes the favourite button's preferred width, and layout aligns that button to
    // the right edge.
    setNeedsLayout();
}

// The tab is corrected before the index, since the index is limited by that tab's number of games.
// For an empty tab count - 1 is -1, and the outer max brings it back to 0.
void GameMenuView::reloadTiles(bool animated) {
    const auto tabs = availableTabs();
    if (std::find(tabs.begin(), tabs.end(), selectedTab_) == tabs.end()) selectedTab_ = GameMenuTab::arcade;
    const int count = static_cast<int>(visibleGames(selectedTab_).size());
    selectedIndex_ = std::max(0, std::min(selectedIndex_, count - 1));
    refreshFocusDisplay();
    const auto shown = visibleGames(selectedTab_);
    const auto favorites = settings_.favoriteGames();
    for (auto& tile : tiles_) {
        const bool visible = std::find(shown.begin(), shown.end(), tile->game) != shown.end();
        tile->setHidden(!visible);
        // A tile hidden under the pointer may get no exit event. Left set, the flag would make
        // hoveredIndex choose it when its tab came back.
        if (!visible && tile->highlight.hovered) {
            tile->highlight.hovered = false;
            tile->highlight.update(false);
        }
        tile->setFavorite(favorites.count(tile->game) > 0);
    }
    categorySwitch_.update(tabs, selectedTab_, animated);
    refreshFocusDisplay();
}

void GameMenuView::resetSelection() {
    setLeaderboardSelected(false);
    setSettingsSelected(false);
    setCategorySelected(false);
    selectedIndex_ = 0;
    // The setters return early when no flag was set, so the new index needs its own refresh. The
    // current tab is kept.
    refreshFocusDisplay();
}

void GameMenuView::focusSettings() {
    setLeaderboardSelected(false);
    // Set before the category flag is cleared, so coming from the switch the grid does not gain
    // focus for a moment and change the height.
    setSettingsSelected(true);
    setCategorySelected(false);
}

void GameMenuView::focusLeaderboard() {
    setSettingsSelected(false);
    setCategorySelected(false);
    setLeaderboardSelected(true);
}

// The result says whether the move deserves the menu's sound, not whether anything changed: going
// up from the grid moves the focus and still gives false.
bool GameMenuView::moveSelection(int dx, int dy) {
    const bool moved = moveFocus(dx, dy);
    if (moved) playSound(SoundCue::navigate);
    return moved;
}

// One branch for each holder of the focus. Leaderboard and settings sit side by side at the top,
// the switch is below them and the grid below that.
bool GameMenuView::moveFocus(int dx, int dy) {
    if (isLeaderboardSelected_) {
        if (dx > 0) {
            focusSettings();
            return true;
        }
        if (dy > 0) {
            setLeaderboardSelected(false);
            setCategorySelected(true);
            return true;
        }
        return false;
    }
    if (isSettingsSelected_) {
        if (dx < 0) {
            focusLeaderboard();
            return true;
        }
        if (dy > 0) {
            setCategorySelected(true);
            setSettingsSelected(false);
            return true;
        }
        return false;
    }
    if (isCategorySelected_) {
        const auto tabBefore = selectedTab_;
        const int indexBefore = selectedIndex_;
        if (dy < 0) {
            focusSettings();
            return false;  // the focus moved to the host's button, which makes no sound of the menu's
        }
        if (dy > 0) {
            setCategorySelected(false);
            return true;
        }
        if (dx != 0) {
            const auto tabs = availableTabs();
            int i = static_cast<int>(std::find(tabs.begin(), tabs.end(), selectedTab_) - tabs.begin());
            if (i >= static_cast<int>(tabs.size())) i = 0;
            // At either end the clamp gives the current tab again; selectTab then does nothing and
            // the result is false.
            const int next = std::clamp(i + dx, 0, static_cast<int>(tabs.size()) - 1);
            selectTab(tabs[static_cast<std::size_t>(next)], true);
        }
        return selectedTab_ != tabBefore || selectedIndex_ != indexBefore || !isCategorySelected_;
    }
    const int before = selectedIndex_;
    // The pointer's tile takes over the selection before the key applies. With 0 selected and 4
    // hovered, right goes to 5 if there is such a game.
    if (auto hovered = hoveredIndex(); hovered && *hovered != selectedIndex_) {
        selectedIndex_ = *hovered;
        refreshFocusDisplay();
    }
    // Indices 0 to 2 are the top row of three columns. The two-column grid holds exactly two
    // games, so the test covers it too.
    if (dy < 0 && selectedIndex_ <= 2) {
        setCategorySelected(true);
        return false;
    }
    selectedIndex_ = gridMove(selectedIndex_, dx, dy, static_cast<int>(visibleGames(selectedTab_).size()),
                              columnCount());
    refreshFocusDisplay();
    return selectedIndex_ != before;
}

void GameMenuView::cycleCategory(bool backward) {
    const auto tabs = availableTabs();
    const int n = static_cast<int>(tabs.size());
    int i = static_cast<int>(std::find(tabs.begin(), tabs.end(), selectedTab_) - tabs.begin());
    if (i >= n) i = 0;
    // Wraps at both ends, unlike the arrow keys. Adding n keeps the remainder from going negative:
    // back from 0 among four tabs is (0 + 4 - 1) % 4 = 3.
    selectTab(tabs[static_cast<std::size_t>(backward ? (i + n - 1) % n : (i + 1) % n)], true);
}

void GameMenuView::activateSelection() {
    if (isLeaderboardSelected_) {
        if (onOpenLeaderboard) onOpenLeaderboard();
    } else if (isSettingsSelected_) {
        if (onOpenSettings) onOpenSettings();
    } else if (isCategorySelected_) {
        cycleCategory(false);
    } else if (auto game = selectedGame(); game && onActivate) {
        onActivate(*game);
    }
}

void GameMenuView::toggleFavorite() {
    if (!isGridFocused()) return;
    // Read before the toggle, because removing a favourite shifts the list the index points into.
    auto game = selectedGame();
    if (!game) return;
    playSound(SoundCue::select);
    settings_.toggleFavorite(*game);
    // Removing the last favourite removes the tab itself, so the selection follows the game to its
    // home tab. Otherwise the index is limited to the shorter list: dropping the last of three
    // moves it from 2 to 1.
    if (selectedTab_ == GameMenuTab::favorites && visibleGames(GameMenuTab::favorites).empty()) {
        selectedTab_ = homeTab(*game);
        selectedIndex_ = std::max(0, indexOf(visibleGames(selectedTab_), *game));
    } else {
        const int count = static_cast<int>(visibleGames(selectedTab_).size());
        selectedIndex_ = std::max(0, std::min(selectedIndex_, count - 1));
    }
    refreshFocusDisplay();
    reloadTiles(true);
    heightChanged();
}

// Unavailable tabs are ignored. A real change starts at the first game and takes the focus off
// leaderboard and settings, but leaves the category flag alone, so the arrow keys can keep
// stepping through tabs.
void GameMenuView::selectTab(GameMenuTab tab, bool animated) {
    const auto tabs = availableTabs();
    if (std::find(tabs.begin(), tabs.end(), tab) == tabs.end()) return;
    if (tab == selectedTab_) {
        // Asking for the current tab without animation still brings a moving knob to rest at once.
        if (!animated) categorySwitch_.update(tabs, selectedTab_, false);
        return;
    }
    selectedTab_ = tab;
    setLeaderboardSelected(false);
    selectedIndex_ = 0;
    refreshFocusDisplay();
    setSettingsSelected(false);
    reloadTiles(animated);
    heightChanged();
}

double GameMenuView::preferredHeight() const {
    // Asked every frame by the host's layout: counted without building the list.
    const int r = rowCount(visibleGameCount(selectedTab_), columnCount());
    // Must match layout. Two rows give 112 + 8 + 32 + 8 + 22 + 6 = 188. Without grid focus the
    // buttons are hidden, and their 22 plus the 6 below them come off, leaving 160.
    double height = 56.0 * r + 8.0 * std::max(r - 1, 0) + 32 + 8 + 22 + 6;
    if (!isGridFocused()) height -= 28;
    return height;
}

void GameMenuView::setReadyCropCount(int count) {
    if (count == readyCropCount_) return;
    readyCropCount_ = count;
    tile(ArcadeGame::farm).setReadyCropCount(count);
}

void GameMenuView::tileClicked(ArcadeGame game) {
    const auto games = visibleGames(selectedTab_);
    const int index = indexOf(games, game);
    if (index < 0) return;
    // The flags go first, because activateSelection would otherwise open the leaderboard or
    // settings, or change the tab, instead of starting the game.
    setLeaderboardSelected(false);
    setSettingsSelected(false);
    setCategorySelected(false);
    selectedIndex_ = index;
    refreshFocusDisplay();
    activateSelection();
}

// Gives a position in the current tab's list, not in tiles_, so it can be used directly as
// selectedIndex_.
std::optional<int> GameMenuView::hoveredIndex() const {
    const auto games = visibleGames(selectedTab_);
    for (std::size_t i = 0; i < games.size(); ++i) {
        if (tiles_[static_cast<std::size_t>(games[i])]->highlight.hovered) return static_cast<int>(i);
    }
    return std::nullopt;
}

void GameMenuView::layout() {
    const double W = bounds().width(), H = bounds().height();
    const int c = columnCount();
    const double w0 = W - 18;
    const double tw = (w0 - 8.0 * (c - 1)) / c;
    const auto games = visibleGames(selectedTab_);
    for (std::size_t i = 0; i < games.size(); ++i) {
        const int r = static_cast<int>(i) / c, k = static_cast<int>(i) % c;
        // y grows upwards, so rows are counted down from the top, below the 32 points kept for the
        // switch. At W = 318 with three columns a tile is 94.67 wide; the second starts at 110.67
        // and ends at 205.33, and rounding makes that 110 to 206.
        const double x = 8 + k * (tw + 8), y = H - 32 - 56.0 * (r + 1) - 8.0 * r;
        // Rounded outwards to whole points.
        const double x0 = std::floor(x), y0 = std::floor(y);
        tiles_[static_cast<std::size_t>(games[i])]->setFrame(
            Rect(x0, y0, std::ceil(x + tw) - x0, std::ceil(y + 56) - y0));
    }
    categorySwitch_.setFrame(Rect(8, H - 4 - 20, w0, 20));
    playButton_.setFrame(Rect(8, 6, playButton_.preferredWidth(), 22));
    const double fw = favoriteButton_.preferredWidth();
    favoriteButton_.setFrame(Rect(W - 10 - fw, 6, fw, 22));
}

}  // namespace lumetto
