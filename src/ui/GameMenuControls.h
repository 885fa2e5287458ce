// The home screen's controls: a game tile of the menu grid, the round icon button of the panel's top corners,
// and the animated category switch.
#pragma once

#include "ui/HighlightAnimator.h"
#include "games/GameCatalogue.h"
#include "motion/Motion.h"
#include "platform/gfx/KeptPicture.h"
#include "platform/gfx/SvgIcon.h"
#include "platform/view/View.h"
#include "games/SegmentedControl.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace lumetto {

enum class GameMenuTab : std::uint8_t { favorites, arcade, puzzles, idle };
// Lists the tabs in the left-to-right order that slotOf assumes. A new tab also needs a name in
// the table, a slot in slotOf and a label in segmentWidth.
inline constexpr std::array<GameMenuTab, 4> allGameMenuTabs{GameMenuTab::favorites, GameMenuTab::arcade,
                                                            GameMenuTab::puzzles, GameMenuTab::idle};
// "Favorites", "Arcade", "Puzzles", "Idle": the stored value and the label.
std::string_view toString(GameMenuTab tab);
std::optional<GameMenuTab> gameMenuTabFromString(std::string_view raw);

// One game's cell in the grid. The game is fixed for the tile's life, while selection, favourite
// mark and crop count are pushed in by the owner; the tile itself changes only its hover state.
class GameTile : public View {
public:
    explicit GameTile(ArcadeGame game);

    const ArcadeGame game;
    // Receives the reduceMotion function itself, not a result taken at construction.
    HighlightAnimator highlight{&reduceMotion};
    std::function<void()> onClick;

    bool isFavorite() const { return isFavorite_; }
    void setFavorite(bool favorite);
    int readyCropCount() const { return readyCropCount_; }
    void setReadyCropCount(int count);
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    const std::string& accessibilityValue() const { return accessibilityValue_; }

    void setSelected(bool selected);
    void draw(gfx::Context& context, const Rect& dirty) override;
    void mouseDown(const MouseEvent& event) override;
    void mouseEntered(const MouseEvent& event) override;
    void mouseExited(const MouseEvent& event) override;
    std::optional<AccessibilityElement> accessibilityElement() const override;
    bool accessibilityPress() override;

private:
    std::string baseLabel() const;
    void paint(gfx::Context& context) const;

    int readyCropCount_ = 0;
    bool isFavorite_ = false;
    // Kept as finished text and rebuilt when the crop count changes, so accessibility queries just
    // copy it.
    std::string accessibilityLabel_;
    std::string accessibilityValue_;
    // Size, highlight, favourite, crop count.
    gfx::KeptViewPicture<std::tuple<double, double, double, bool, int>> picture_;
};

// An icon button with an optional corner dot. The defaults make it the settings button; another
// icon and label turn it into a different one. Its selected state lives in highlight, with no
// second copy to keep in step.
class SettingsButton : public View {
public:
    SettingsButton(const std::string& icon = "gear-fill", std::string label = "Settings", double iconSize = 14);

    HighlightAnimator highlight{&reduceMotion};
    double cornerRadius = 8;
    std::function<void()> onClick;
    // Turn off when the press should make no click; onClick still runs.
    bool playsPressSound = true;
    const std::string accessibilityLabel;
    const double iconSize;

    bool showsBadge() const { return showsBadge_; }
    void setShowsBadge(bool shows);
    bool isSelected() const { return highlight.selected; }
    void setSelected(bool selected);

    void draw(gfx::Context& context, const Rect& dirty) override;
    void mouseDown(const MouseEvent& event) override;
    void mouseEntered(const MouseEvent& event) override;
    void mouseExited(const MouseEvent& event) override;
    std::optional<AccessibilityElement> accessibilityElement() const override;
    bool accessibilityPress() override;

private:
    void paint(gfx::Context& context) const;

    std::shared_ptr<gfx::SvgIcon> icon_;
    bool showsBadge_ = false;
    // Size, highlight, badge.
    gfx::KeptViewPicture<std::tuple<double, double, double, bool>> picture_;
};

// A segmented control that reports choices and does not apply them. Mouse presses and
// accessibility steps call onSelect, and the owner answers with update, which sets the selected
// tab and starts the knob moving.
class GameCategorySwitch : public View {
public:
    GameCategorySwitch();
    ~GameCategorySwitch() override;

    // Also called when the chosen tab is the one already selected, for instance on a press on the
    // current segment.
    std::function<void(GameMenuTab, bool animated)> onSelect;
    HighlightAnimator focusHighlight{&reduceMotion};
    // Says that the keyboard focus is on the switch, not which tab is chosen. It is a plain field,
    // so call refreshFocus after changing it to show the new state.
    bool isSelected = false;
    SegmentedControlStyle style = SegmentedControlStyle::standard();

    // Pass the tabs in display order with Favorites first if present: the knob goes to the index
    // in this list, while labels are placed by slotOf, and the two have to agree.
    void update(const std::vector<GameMenuTab>& tabs, GameMenuTab selected, bool animated);
    void refreshFocus();
    const std::vector<GameMenuTab>& tabs() const { return tabs_; }
    GameMenuTab selectedTab() const { return selectedTab_; }
    // The knob's place in segments from the left, fractional while it moves.
    const EasedTween& position() const { return position_; }
    const EasedTween& favorites() const { return favorites_; }
    bool isAnimating() const { return timer_.has_value(); }

    double segmentWidth() const;
    Rect trackRect() const;
    void draw(gfx::Context& context, const Rect& dirty) override;
    void mouseDown(const MouseEvent& event) override;
    std::optional<AccessibilityElement> accessibilityElement() const override;
    // The next or the previous tab, stopping at the ends.
    bool accessibilityIncrement() override;
    bool accessibilityDecrement() override;

private:
    bool stepTab(int direction);
    void advance();
    void startTimer();
    void stopTimer();
    void tick();
    double slotOf(GameMenuTab tab) const;
    void paint(gfx::Context& context) const;

    // These defaults agree with each other: no Favorites tab, its share at 0, and the knob at slot
    // 0, which is then Arcade, the selected tab.
    std::vector<GameMenuTab> tabs_{GameMenuTab::arcade, GameMenuTab::puzzles, GameMenuTab::idle};
    EasedTween position_{0.18, 0.77, 0, 0.175, 1, 0, 0, EasedTween::finished};
    EasedTween favorites_{0.2, 0.77, 0, 0.175, 1, 0, 0, EasedTween::finished};
    // The id of the pending tick, empty when none is queued; isAnimating relies on that.
    std::optional<MainQueue::TaskId> timer_;
    // The clock time up to which the tweens have been advanced. It starts at the time of
    // construction.
    double lastTime_;
    GameMenuTab selectedTab_ = GameMenuTab::arcade;
    // A life token: the queued tick holds a weak pointer to it and can tell that the switch has
    // been destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Size, segment width, knob, favourites' share, focus highlight.
    gfx::KeptViewPicture<std::tuple<double, double, double, double, double, double>> picture_;
};

}  // namespace lumetto
