/*
 * Builds the menu's three controls: a game tile, an icon button and an animated category switch.
 * Each keeps a little state, asks for a redraw when that state moves, and draws through a kept
 * picture that takes a tuple of values along with the paint callback. Clicks and accessibility
 * presses leave through callbacks, so the owner decides what they do and sets the result back with
 * the setters or update. The switch also runs two tweens on the shared monotonic clock, stepped by
 * a chain of one-shot main-queue tasks that stops once both are at rest.
 */
#include "ui/GameMenuControls.h"

#include "platform/base/Clock.h"
#include "platform/gfx/Context.h"
#include "platform/sound/SoundPlaying.h"
#include "platform/view/PhosphorIcon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumetto {

namespace {

// Shared by the tile's crop count and the settings button's dot.
constexpr gfx::Color badgeOrange = gfx::Color::fromRgb255(224, 85, 39);
// The system yellow of the favourite star.
constexpr gfx::Color starYellow = gfx::Color::fromRgb255(255, 204, 0);

// Both conversions read this one table, so a tab and its text cannot drift apart. The texts are
// repeated in GameCategorySwitch::segmentWidth, which has to change with them.
constexpr std::array<std::pair<GameMenuTab, std::string_view>, 4> tabNames{{
    {GameMenuTab::favorites, "Favorites"},
    {GameMenuTab::arcade, "Arcade"},
    {GameMenuTab::puzzles, "Puzzles"},
    {GameMenuTab::idle, "Idle"},
}};

}  // namespace

// The four tabs are all in the table, so the fallback is reached only by a value cast from outside
// the enum.
std::string_view toString(GameMenuTab tab) {
    for (auto [t, name] : tabNames) {
        if (t == tab) return name;
    }
    return "Arcade";
}

// The match is exact and case-sensitive: "Idle" gives the idle tab, while "idle" gives nullopt and
// leaves the default to the caller.
std::optional<GameMenuTab> gameMenuTabFromString(std::string_view raw) {
    for (auto [t, name] : tabNames) {
        if (name == raw) return t;
    }
    return std::nullopt;
}

// --- GameTile

GameTile::GameTile(ArcadeGame game) : game(game) {
    highlight.onChange = [this] { setNeedsDisplay(); };
    accessibilityLabel_ = baseLabel();
}

// The spoken counterpart of the dimmed icon and title that paint gives the same game.
std::string GameTile::baseLabel() const {
    std::string label(title(game));
    if (game == ArcadeGame::idleCombat) label += ", not available yet";
    return label;
}

// The favourite state goes into the accessibility value, not the label, because setReadyCropCount
// rewrites the label and would wipe it.
void GameTile::setFavorite(bool favorite) {
    isFavorite_ = favorite;
    accessibilityValue_ = favorite ? "Favorite" : "";
    setNeedsDisplay();
}

// From one crop upwards the label carries the count, so 3 adds ", 3 crops ready to harvest" to the
// title. Zero or less puts the base label back.
void GameTile::setReadyCropCount(int count) {
    if (count == readyCropCount_) return;
    readyCropCount_ = count;
    accessibilityLabel_ = count >= 1 ? std::string(title(game)) + ", " + std::to_string(count) +
                                           " crops ready to harvest"
                                     : baseLabel();
    setNeedsDisplay();
}

void GameTile::setSelected(bool selected) {
    highlight.selected = selected;
    highlight.update(window() != nullptr);
}

void GameTile::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    // The tuple carries the values paint depends on. When paint starts to read another changing
    // value, add it here and to the type of picture_.
    picture_.draw(context, b, {b.size.width, b.size.height, highlight.progress(), isFavorite_, readyCropCount_},
                  [this](gfx::Context& c) { paint(c); });
}

void GameTile::paint(gfx::Context& context) const {
    const Rect b = bounds();
    context.fillRoundedRect(b, 10, highlight.highlightColor());
    // The star and the crop badge occupy the same top right corner, so the star gives way as soon
    // as there is a count.
    if (isFavorite_ && readyCropCount_ == 0) {
        if (auto star = loadPhosphorImage("star-fill")) {
            context.drawTemplateIcon(*star, Rect(b.maxX() - 15, b.maxY() - 14, 8, 8), starYellow);
        }
    }
    if (const gfx::Image* icon = menuIconImage(game)) {
        // Half the size is subtracted on both axes, so the larger picture keeps the same centre,
        // 20 below the top edge. In a tile 56 high that centre is at 36, and the 24-point picture
        // spans 24 to 48.
        const double s = game == ArcadeGame::pong ? 24 : 20;
        // Limits the interpolation change to this block. Without smoothing, the small picture
        // keeps hard pixel edges when scaled.
        gfx::SavedState saved(context);
        context.setInterpolation(gfx::Interpolation::none);
        context.drawImage(*icon, Rect(b.midX() - s / 2, b.maxY() - 20 - s / 2, s, s),
                          game == ArcadeGame::idleCombat ? 0.4 : 1);
    }
    const gfx::Font titleFont = gfx::Font::system(10, gfx::FontWeight::medium);
    const std::string text(title(game));
    const auto metrics = gfx::measureText(text, titleFont);
    // The unavailable game stays at 0.42 whatever the highlight does; the others go from 0.8 at
    // progress 0 to 0.95 at progress 1.
    const gfx::Color titleColor = game == ArcadeGame::idleCombat ? gfx::Color::white(0.42)
                                                                 : gfx::Color::white(0.8 + 0.15 * highlight.progress());
    context.drawText(text, titleFont, titleColor, Point{b.midX() - metrics.width / 2, 7});

    if (readyCropCount_ >= 1) {
        const gfx::Font badgeFont = gfx::Font::monospacedDigitSystem(10, gfx::FontWeight::semibold);
        const std::string count = std::to_string(readyCropCount_);
        // The minimum width equals the badge's height, so with a radius of 8 a short count sits in
        // a circle. Text 6 wide would need 12 and gets 16; text 13 wide gets 19. The right edge is
        // fixed, so a wider badge grows to the left.
        const double w = std::max(gfx::measureText(count, badgeFont).width + 6, 16.0);
        const Rect badge(b.maxX() - w - 6, b.maxY() - 18, w, 16);
        context.fillRoundedRect(badge, 8, badgeOrange);
        context.drawTextCentered(count, badgeFont, gfx::Color::white(), badge.offsetBy(0, 0.5));
    }
}

// Acts on the press, not the release, and clicks even when no callback is attached.
void GameTile::mouseDown(const MouseEvent&) {
    playSound(SoundCue::click);
    if (onClick) onClick();
}

std::optional<AccessibilityElement> GameTile::accessibilityElement() const {
    AccessibilityElement element;
    element.role = AccessibilityRole::button;
    element.label = accessibilityLabel_;
    element.value = accessibilityValue_;
    element.focused = highlight.selected;
    element.selected = highlight.selected;
    return element;
}

// Runs the same callback as a mouse press but without the click sound. False reports that nothing
// was there to run.
bool GameTile::accessibilityPress() {
    if (!onClick) return false;
    onClick();
    return true;
}

// Hover and selection are separate flags, so the pointer leaving a selected tile does not deselect
// it.
void GameTile::mouseEntered(const MouseEvent&) {
    highlight.hovered = true;
    highlight.update(true);
}

void GameTile::mouseExited(const MouseEvent&) {
    highlight.hovered = false;
    highlight.update(true);
}

// --- SettingsButton

SettingsButton::SettingsButton(const std::string& icon, std::string label, double iconSize)
    : accessibilityLabel(std::move(label)), iconSize(iconSize), icon_(loadPhosphorImage(icon)) {
    highlight.onChange = [this] { setNeedsDisplay(); };
}

void SettingsButton::setShowsBadge(bool shows) {
    if (shows == showsBadge_) return;
    showsBadge_ = shows;
    setNeedsDisplay();
}

void SettingsButton::setSelected(bool selected) {
    highlight.selected = selected;
    highlight.update(window() != nullptr);
}

void SettingsButton::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    picture_.draw(context, b, {b.size.width, b.size.height, highlight.progress(), showsBadge_},
                  [this](gfx::Context& c) { paint(c); });
}

void SettingsButton::paint(gfx::Context& context) const {
    const Rect b = bounds();
    const double progress = highlight.progress();
    // At rest there is no background at all, just the icon on the panel.
    if (progress > 0) context.fillRoundedRect(b, cornerRadius, gfx::Color::white(0.2, progress));
    if (icon_) {
        const Rect iconRect(b.midX() - iconSize / 2, b.midY() - iconSize / 2, iconSize, iconSize);
        context.drawTemplateIcon(*icon_, iconRect, gfx::Color::white(0.8 + 0.15 * progress));
    }
    if (showsBadge_) context.fillEllipse(Rect(b.maxX() - 5, b.maxY() - 5, 5, 5), badgeOrange);
}

void SettingsButton::mouseDown(const MouseEvent&) {
    if (playsPressSound) playSound(SoundCue::click);
    if (onClick) onClick();
}

std::optional<AccessibilityElement> SettingsButton::accessibilityElement() const {
    AccessibilityElement element;
    element.role = AccessibilityRole::button;
    element.label = accessibilityLabel;
    element.focused = highlight.selected;
    element.selected = highlight.selected;
    return element;
}

bool SettingsButton::accessibilityPress() {
    if (!onClick) return false;
    onClick();
    return true;
}

void SettingsButton::mouseEntered(const MouseEvent&) {
    highlight.hovered = true;
    highlight.update(true);
}

void SettingsButton::mouseExited(const MouseEvent&) {
    highlight.hovered = false;
    highlight.update(true);
}

// --- GameCategorySwitch

GameCategorySwitch::GameCategorySwitch() : lastTime_(Clock::shared().monotonicNow()) {
    focusHighlight.onChange = [this] { setNeedsDisplay(); };
}

// The pending task captures this, so it is cancelled before the members go away.
GameCategorySwitch::~GameCategorySwitch() { stopTimer(); }

// Measured over all four labels even while Favorites is absent, so the segments keep their width
// when that tab comes or goes.
double GameCategorySwitch::segmentWidth() const {
    return style.segmentWidth({"Favorites", "Arcade", "Puzzles", "Idle"});
}

// Favorites counts as a fraction while it appears or leaves, so the track grows smoothly. With
// segments 60 wide, an inset of 2, three other tabs and a share of 0.5, the width is 60 * 3.5 + 4
// = 214.
Rect GameCategorySwitch::trackRect() const {
    double others = 0;
    for (auto tab : tabs_) others += tab != GameMenuTab::favorites;
    const double width = segmentWidth() * (favorites_.value() + others) + 2 * style.inset;
    return Rect(0, (bounds().height() - style.height) / 2, width, style.height);
}

// Slots are counted in segments from the left. Favorites stays at 0 and pushes the others right by
// its share: at 0.5, Arcade is at 0.5 and Idle at 2.5.
double GameCategorySwitch::slotOf(GameMenuTab tab) const {
    const double f = favorites_.value();
    switch (tab) {
        case GameMenuTab::favorites:
            return 0;
        case GameMenuTab::arcade:
            return f;
        case GameMenuTab::puzzles:
            return f + 1;
        case GameMenuTab::idle:
            return f + 2;
    }
    return 0;
}

// Adds the time since the last call to whichever tween is running. lastTime_ moves on even when
// both rest; otherwise an idle gap would be added to the next animation and end it at once.
void GameCategorySwitch::advance() {
    const double now = Clock::shared().monotonicNow();
    const double dt = now - lastTime_;
    if (dt > 0) {
        if (position_.isRunning()) position_.elapsed += dt;
        if (favorites_.isRunning()) favorites_.elapsed += dt;
    }
    lastTime_ = now;
}

// Time is brought up to date first, because the code below reads the knob's current place. A
// selected tab that is not in the list leaves the target at slot 0.
void GameCategorySwitch::update(const std::vector<GameMenuTab>& tabs, GameMenuTab selected, bool animated) {
    advance();
    const bool animate = animated && window() != nullptr && !reduceMotion();
    double target = 0;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i] == selected) target = static_cast<double>(i);
    }
    const bool sameTabs = tabs == tabs_;
    if (!(sameTabs && position_.to == target)) {
        // Brought to rest where it is, so the next tween starts from the knob's current place.
        const double here = position_.value();
        position_.from = position_.to = here;
        position_.elapsed = EasedTween::finished;
        // A changed set of tabs takes 0.2, the figure favorites_ is built with, so the knob and
        // the Favorites segment move together.
        position_.duration = sameTabs ? 0.18 : 0.2;
    }
    tabs_ = tabs;
    selectedTab_ = selected;
    position_.retarget(target, animate);
    bool hasFavorites = false;
    for (auto tab : tabs) hasFavorites |= tab == GameMenuTab::favorites;
    favorites_.retarget(hasFavorites ? 1 : 0, animate);
    // Without animation both tweens jump to their ends and the pending tick is dropped, so the
    // start below is not taken.
    if (!animate) {
        for (EasedTween* tween : {&position_, &favorites_}) {
            tween->from = tween->to;
            tween->elapsed = EasedTween::finished;
        }
        stopTimer();
    }
    // A tick that is already pending will pick up the new targets; starting another would run two
    // chains at once.
    if ((position_.isRunning() || favorites_.isRunning()) && !timer_) startTimer();
    setNeedsDisplay();
}

std::optional<AccessibilityElement> GameCategorySwitch::accessibilityElement() const {
    AccessibilityElement element;
    element.role = AccessibilityRole::popUpButton;
    element.label = "Game category";
    element.help = "Up from games selects this control. Left and Right change the category. Down returns to games.";
    element.value = std::string(toString(selectedTab_));
    element.focused = isSelected;
    element.adjustable = true;
    return element;
}

bool GameCategorySwitch::accessibilityIncrement() { return stepTab(1); }

bool GameCategorySwitch::accessibilityDecrement() { return stepTab(-1); }

// Steps are clamped, so going right from Idle reports Idle again and the receiver has to cope with
// an unchanged tab. The clamp's upper bound is valid because a found tab means the list is not
// empty.
bool GameCategorySwitch::stepTab(int direction) {
    const auto at = std::find(tabs_.begin(), tabs_.end(), selectedTab_);
    if (at == tabs_.end()) return true;
    const auto index = std::clamp<std::ptrdiff_t>(at - tabs_.begin() + direction, 0,
                                                  static_cast<std::ptrdiff_t>(tabs_.size()) - 1);
    if (onSelect) onSelect(tabs_[static_cast<std::size_t>(index)], true);
    return true;
}

void GameCategorySwitch::refreshFocus() {
    focusHighlight.selected = isSelected;
    focusHighlight.update(false);
}

void GameCategorySwitch::startTimer() {
    std::weak_ptr<bool> alive = alive_;
    timer_ = MainQueue::shared().postAfter(1.0 / 120, [this, alive] {
        // When the switch is gone its token has expired, and the task returns before touching any
        // member.
        if (alive.expired()) return;
        // Cleared before the tick, since tick may store the next task's id here and a later reset
        // would lose it.
        timer_.reset();
        tick();
    });
}

void GameCategorySwitch::stopTimer() {
    if (timer_) MainQueue::shared().cancel(*timer_);
    timer_.reset();
}

// The tick on which both tweens finish still redraws, so the final position is shown, and then
// posts nothing. A 0.18 second move takes about 22 ticks.
void GameCategorySwitch::tick() {
    advance();
    setNeedsDisplay();
    if (position_.isRunning() || favorites_.isRunning()) startTimer();
}

void GameCategorySwitch::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    picture_.draw(context, b,
                  {b.size.width, b.size.height, segmentWidth(), position_.value(), favorites_.value(),
                   focusHighlight.progress()},
                  [this](gfx::Context& c) { paint(c); });
}

void GameCategorySwitch::paint(gfx::Context& context) const {
    std::vector<SegmentLabel> labels;
    // Goes through all four tabs, not tabs_, so Favorites can still be drawn while it shrinks
    // after leaving the list.
    for (auto tab : allGameMenuTabs) {
        labels.push_back({std::string(toString(tab)), slotOf(tab),
                          tab == GameMenuTab::favorites ? favorites_.value() : 1.0});
    }
    drawSegmentedControl(context, labels, gfx::Color::white(0.15 + 0.1 * focusHighlight.progress()), true,
                         trackRect(), segmentWidth(), position_.value());
}

void GameCategorySwitch::mouseDown(const MouseEvent& event) {
    const Point p = convertFromWindow(event.locationInWindow);
    const Rect track = trackRect();
    if (!track.contains(p)) return;
    // Subtracting a half puts whole numbers at the segment centres. With segments 60 wide and an
    // inset of 2, x = 100 gives 98 / 60 - 0.5 = 1.13, nearest to slot 1, which is Puzzles while
    // Favorites is absent.
    const double t = (p.x - track.minX() - style.inset) / segmentWidth() - 0.5;
    std::optional<GameMenuTab> nearest;
    double best = 0;
    for (auto tab : tabs_) {
        const double distance = std::fabs(slotOf(tab) - t);
        if (!nearest || distance < best) {
            nearest = tab;
            best = distance;
        }
    }
    // Nothing is selected here; the knob moves when the owner answers with update.
    if (nearest && onSelect) onSelect(*nearest, true);
}

}  // namespace lumetto
