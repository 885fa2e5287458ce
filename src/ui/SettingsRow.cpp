/*
 * Draws one settings row with its icon, two text lines and control, and turns clicks into
 * callbacks. The row never writes a setting itself: it reports through onClick and onChoose, and
 * refresh() reads the setting and moves the control towards it. The moves share one time stamp and
 * one timer, which tick() posts again until nothing moves. draw() gathers what the picture depends
 * on into a key, and paint() draws from the same state. The Quit button works likewise, with only
 * a highlight to animate.
 */
#include "ui/SettingsRow.h"

#include <cmath>

#include "games/arcade/BuddyShape.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Context.h"
#include "games/SegmentedControl.h"

namespace lumetto {

namespace {

struct RowText {
    SettingsRow row;
    std::string_view icon;
    std::string_view title;
    std::string_view help;
};

// Must stay in the order of the enum: texts() indexes by the enumerator's value and does not look
// at the row field.
constexpr std::array<RowText, allSettingsRows.size()> rowTexts{{
    {SettingsRow::quietMode, "moon-fill", "Quiet mode", "Show the panel only when you open it"},
    {SettingsRow::shortcut, "keyboard-fill", "Shortcut", "Press Enter to record a new shortcut"},
    {SettingsRow::interfaceSounds, "speaker-hifi-fill", "Interface sounds", "Play sounds for controls and menus"},
    {SettingsRow::farmNotifications, "bell-fill", "Farm notifications", "Show when crops are ready to harvest"},
    {SettingsRow::display, "monitor-fill", "Display", "Choose the screen for the panel"},
    {SettingsRow::buddyStyle, "palette-fill", "Buddy style", "Choose how your Buddy looks"},
    {SettingsRow::softwareUpdate, "cloud-arrow-down-fill", "Software update", "Check for a new version"},
}};

const RowText& texts(SettingsRow row) { return rowTexts[static_cast<std::size_t>(row)]; }

constexpr gfx::Color accentOrange = gfx::Color::fromRgb255(224, 85, 39);
// Five swatches take 4 * 22 + 14 = 102, the 88 + 14 that firstSwatchX() subtracts from the row's
// width, so a change here needs one there.
constexpr double swatchSize = 14, swatchPitch = 22, blinkDuration = 0.12;

const gfx::Font& titleFont() {
    static const gfx::Font font = gfx::Font::system(11, gfx::FontWeight::medium);
    return font;
}
const gfx::Font& helpFont() {
    static const gfx::Font font = gfx::Font::system(10);
    return font;
}
const gfx::Font& pillFont() {
    static const gfx::Font font = gfx::Font::system(10, gfx::FontWeight::medium);
    return font;
}

double now() { return Clock::shared().monotonicNow(); }

// The index doubles as a position for the animations: the segment moves between 0 and 1, the dot
// between 0 and 4.
int indexOf(DisplayChoice choice) { return static_cast<int>(choice); }
int indexOf(BuddyColor color) { return static_cast<int>(color); }

}  // namespace

std::string_view iconName(SettingsRow row) { return texts(row).icon; }
std::string_view title(SettingsRow row) { return texts(row).title; }
std::string_view helpLine(SettingsRow row) { return texts(row).help; }
bool isToggle(SettingsRow row) {
    return row == SettingsRow::quietMode || row == SettingsRow::interfaceSounds ||
           row == SettingsRow::farmNotifications;
}

// --- SettingsRowView

SettingsRowView::SettingsRowView(SettingsRow row, PageSettings& settings)
    : row(row), settings_(settings), icon(std::string(iconName(row)), gfx::Color::white(0.8)), knobTime_(now()) {
    highlight.onChange = [this] { setNeedsDisplay(); };
    // Equal ends, like the dot's equal value and target below, let the control start at rest on
    // the current choice. The toggle's knob is not set here; it gets its setting from refresh().
    segment_.from = segment_.to = indexOf(settings_.display());
    const double color = indexOf(settings_.buddyColor());
    dot_.value = dot_.target = color;
    dot_.duration = 0.4;
    dot_.bounce = 0.35;
    addSubview(&icon);
}

// The posted task holds a plain pointer to this row, so it is cancelled before the row goes away.
SettingsRowView::~SettingsRowView() { stopAnimationTimer(); }

void SettingsRowView::refresh(bool animated) {
    const bool animate = animated && window() != nullptr && !reduceMotion();
    if (isToggle(row)) {
        const bool on = row == SettingsRow::quietMode         ? settings_.quietMode()
                        : row == SettingsRow::interfaceSounds ? settings_.interfaceSounds()
                                                              : settings_.farmNotifications();
        const double target = on ? 1 : 0;
        // Compares with where the knob is heading, not where it is, so a repeated refresh does not
        // restart a move under way. For the same reason an unanimated refresh to the same target
        // does not cut it short.
        if (knob_.to == target) return;
        // Brings the time stamp up to now before the new move starts. After 10 idle seconds the
        // first tick would otherwise step by 10 s and end the 0.15 s move at once.
        advanceAnimations();
        knob_.retarget(target, animate);
        if (animate) {
            startAnimationTimer();
        } else if (!dotMoves()) {
            // The timer also drives the dot, so a jump of the knob stops it only when the dot is
            // at rest.
            stopAnimationTimer();
        }
    } else if (row == SettingsRow::display) {
        const double target = indexOf(settings_.display());
        if (segment_.to == target) return;
        advanceAnimations();
        segment_.retarget(target, animate);
        if (animate) startAnimationTimer();
    } else if (row == SettingsRow::buddyStyle) {
        const double target = indexOf(settings_.buddyColor());
        if (dot_.target == target) return;
        advanceAnimations();
        // Only the target changes, so a dot still in motion goes on from its present place and
        // speed.
        dot_.target = target;
        if (animated && window() != nullptr) {
            // The blink waits until the dot arrives; advanceAnimations() starts it then. A start
            // of -1 means that no blink has begun, which also ends one left from the previous
            // choice.
            blinkArmed_ = !reduceMotion();
            blinkStart_ = -1;
            if (!reduceMotion()) {
                startAnimationTimer();
                setNeedsDisplay();
                return;
            }
        }
        // Without animation the dot jumps: value at the target and velocity zero make dotMoves()
        // false, and no blink follows.
        blinkArmed_ = false;
        blinkStart_ = -1;
        dot_.value = target;
        dot_.velocity = 0;
    } else {
        // The shortcut and update rows have no moving control. They leave before the redraw
        // request, so refresh() does not bring a changed shortcutState or updateState to the
        // screen.
        return;
    }
    setNeedsDisplay();
}

bool SettingsRowView::dotMoves() const {
    // Position alone is not enough, because a bouncing spring passes its target at speed: at value
    // 2, target 2 and velocity 3 it still moves. A distance of 0.0005 is about 0.01 on screen at a
    // pitch of 22.
    return std::fabs(dot_.value - dot_.target) > 0.0005 || std::fabs(dot_.velocity) > 0.005;
}

void SettingsRowView::advanceAnimations() {
    const double t = now();
    const double dt = t - knobTime_;
    if (dt > 0) {
        for (EasedTween* tween : {&knob_, &segment_}) {
            // A finished tween no longer collects time, so idle periods do not pile up in it.
            if (tween->elapsed < tween->duration) tween->elapsed += dt;
        }
    }
    // Taken before the step, so that the check below sees the one step in which the dot goes from
    // moving to resting. Clearing blinkArmed_ there gives one blink per choice.
    const bool moved = dotMoves();
    if (dt > 0) dot_.step(dt);
    if (blinkArmed_ && moved && !dotMoves()) {
        blinkArmed_ = false;
        blinkStart_ = t;
    }
    knobTime_ = t;
    setNeedsDisplay();
}

// The timer must outlast the blink. Since the limit itself still counts as pending, ticking ends
// only after more than 0.12 s, and the redraw asked for by that last tick shows the eyes open
// again.
bool SettingsRowView::blinkPending(double t) const {
    return blinkArmed_ || (blinkStart_ >= 0 && t - blinkStart_ <= blinkDuration);
}

bool SettingsRowView::isBlinking() const { return blinkStart_ >= 0 && now() - blinkStart_ < blinkDuration; }

void SettingsRowView::startAnimationTimer() {
    // At most one task is pending; a second start while one waits changes nothing.
    if (timer_) return;
    // Expires with the row, so a task that runs after the row's end returns before it touches any
    // member.
    std::weak_ptr<bool> alive = alive_;
    timer_ = MainQueue::shared().postAfter(1.0 / 120, [this, alive] {
        if (alive.expired()) return;
        // Cleared before tick(), which may post the next step: with the old id still set,
        // startAnimationTimer() would return early and the animation would stop after one step.
        timer_.reset();
        tick();
    });
}

void SettingsRowView::stopAnimationTimer() {
    if (timer_) {
        // The queue is asked for in a way that may yield none, and then there is nothing to
        // cancel. The id is dropped in either case.
        if (auto* queue = MainQueue::sharedIfAny()) queue->cancel(*timer_);
    }
    timer_.reset();
}

void SettingsRowView::tick() {
    advanceAnimations();
    // One timer serves all the moves, so it goes on while any of them, or a blink still to come,
    // needs another step.
    if (knob_.isRunning() || segment_.isRunning() || dotMoves() || blinkPending(now())) startAnimationTimer();
}

std::string SettingsRowView::titleText() const {
    if (row == SettingsRow::softwareUpdate && updateState.offersVersion) return "Update available";
    return std::string(title(row));
}

std::string SettingsRowView::helpText() const {
    if (row == SettingsRow::shortcut) {
        // Two tests on one optional: whether it holds a value tells if a shortcut is being
        // recorded, and the value tells if the last key was rejected. A taken shortcut is
        // mentioned only outside recording.
        if (!shortcutState) return shortcutTaken ? takenHelp : std::string(helpLine(row));
        return *shortcutState ? rejectedHelp : recordingHelp;
    }
    if (row == SettingsRow::softwareUpdate) return updateState.statusText;
    return std::string(helpLine(row));
}

std::string SettingsRowView::accessibilityValue() const {
    switch (row) {
        case SettingsRow::quietMode:
            return settings_.quietMode() ? "On" : "Off";
        case SettingsRow::interfaceSounds:
            return settings_.interfaceSounds() ? "On" : "Off";
        case SettingsRow::farmNotifications:
            return settings_.farmNotifications() ? "On" : "Off";
        case SettingsRow::shortcut:
            // Tests only that a value is present, so the row says "Recording" after a rejected key
            // too.
            return shortcutState ? "Recording" : settings_.openShortcut().spokenText();
        case SettingsRow::display:
            return std::string(title(settings_.display()));
        case SettingsRow::buddyStyle: {
            std::string name(toString(settings_.buddyColor()));
            // Turns "orange" into "Orange". The cast to unsigned char is needed because
            // std::toupper is undefined for negative values other than EOF.
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            return name;
        }
        case SettingsRow::softwareUpdate:
            return updateState.statusText;
    }
    return {};
}

std::optional<AccessibilityElement> SettingsRowView::accessibilityElement() const {
    AccessibilityElement element;
    // The fixed title, not titleText(), so the label stays "Software update" while the screen may
    // read "Update available".
    element.label = std::string(title(row));
    element.help = helpText();
    element.value = accessibilityValue();
    element.focused = element.selected = highlight.selected;
    if (isToggle(row)) {
        element.role = AccessibilityRole::checkBox;
        // Depends on the exact word that accessibilityValue() returns; rewording "On" there would
        // leave the box unchecked.
        element.checked = element.value == "On";
    } else {
        element.role = row == SettingsRow::shortcut ? AccessibilityRole::button : AccessibilityRole::radioGroup;
    }
    return element;
}

// Runs the click handler only, without a choice through onChoose. False tells the caller that no
// handler was set.
bool SettingsRowView::accessibilityPress() {
    if (!onClick) return false;
    onClick();
    return true;
}

double SettingsRowView::displaySegmentWidth() const {
    // Must measure the same two titles that paint() draws, as the track and the hit test are built
    // from this width.
    return SegmentedControlStyle::standard().segmentWidth({"Built-in", "External"});
}

Rect SettingsRowView::displayTrackRect() const {
    const auto& style = SegmentedControlStyle::standard();
    const double width = 2 * style.inset + 2 * displaySegmentWidth();
    return Rect(bounds().width() - 12 - width, bounds().midY() - 10, width, 20);
}

std::optional<int> SettingsRowView::displayIndex(Point point) const {
    if (row != SettingsRow::display) return std::nullopt;
    const Rect track = displayTrackRect();
    if (!track.contains(point)) return std::nullopt;
    const double inset = SegmentedControlStyle::standard().inset;
    // Splits the whole track in two, insets included. With an inset of 2 and segments of 50, x = 1
    // gives -0.02, cut to 0; x = 60 gives 1.16, so 1; x = 103 gives 2.02, which also becomes 1.
    return static_cast<int>((point.x - track.minX() - inset) / displaySegmentWidth()) > 0 ? 1 : 0;
}

std::optional<int> SettingsRowView::buddyIndex(Point point) const {
    if (row != SettingsRow::buddyStyle) return std::nullopt;
    // Each swatch owns 4 on either side, half of the gap of 22 - 14 = 8. In a row 300 wide the
    // first swatch starts at 186 and the area at 182, so x = 230 gives 48 / 22 = 2.18, index 2,
    // blue. The height is not checked.
    const double left = firstSwatchX() - 4;
    if (point.x < left || point.x >= left + 5 * swatchPitch) return std::nullopt;
    return static_cast<int>((point.x - left) / swatchPitch);
}

void SettingsRowView::layout() { icon.setFrame(Rect(12, (bounds().height() - 16) / 2, 16, 16)); }

void SettingsRowView::mouseDown(const MouseEvent& event) {
    // Called for a press anywhere in the row, before any choice. The handler must not destroy the
    // row, since its members are used afterwards.
    if (onClick) onClick();
    const Point point = convertFromWindow(event.locationInWindow);
    auto index = displayIndex(point);
    // Each test answers only on its own kind of row, so at most one gives an index.
    if (!index) index = buddyIndex(point);
    if (index && onChoose) onChoose(*index);
}

void SettingsRowView::mouseEntered(const MouseEvent&) {
    highlight.hovered = true;
    highlight.update(true);
}

void SettingsRowView::mouseExited(const MouseEvent&) {
    highlight.hovered = false;
    highlight.update(true);
}

void SettingsRowView::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    const double p = highlight.progress();
    // Set here and not in paint(), which does not run when the kept picture is reused.
    icon.tint = gfx::Color::white(0.8 + 0.15 * p);
    // Every row's inputs, whichever row this is: a key that misses one would keep a stale picture.
    const std::string pillText = shortcutState ? "" : settings_.openShortcut().displayText();
    const std::array<double, 5> values{b.size.width, b.size.height, p, knob_.value(), segment_.value()};
    // The key's integer tells three states apart: 0 when idle, 1 while recording, 2 after a
    // rejected key. The blink is part of it because time alone ends a blink, with no other input
    // changing.
    picture_.draw(context, b,
                  {values, dot_.value, titleText(), helpText(), pillText, updateState.buttonTitle,
                   shortcutState ? (*shortcutState ? 2 : 1) : 0, indexOf(settings_.buddyColor()), isBlinking()},
                  [this](gfx::Context& c) { paint(c); });
}

void SettingsRowView::paint(gfx::Context& context) const {
    const Rect b = bounds();
    const double p = highlight.progress();
    context.fillRoundedRect(b, 10, highlight.highlightColor());

    const std::string titleLine = titleText(), help = helpText();
    // The two lines form one block centred in the row. With heights 14 and 12 and the middle at
    // 20, the help line is placed at 7 and the title at 19, just where the help line's height
    // ends. The 38 is the icon's right edge, 28, plus 10.
    const double t = gfx::measureText(titleLine, titleFont()).height;
    const double h = gfx::measureText(help, helpFont()).height;
    // Cut before the control, so that a long line never runs under it.
    context.drawTextTruncated(titleLine, titleFont(), gfx::Color::white(0.85 + 0.1 * p),
                              Point{38, b.midY() + (t + h) / 2 - t}, textRoom());
    context.drawTextTruncated(help, helpFont(), gfx::Color::white(0.5), Point{38, b.midY() - (t + h) / 2}, textRoom());

    switch (row) {
        case SettingsRow::quietMode:
        case SettingsRow::interfaceSounds:
        case SettingsRow::farmNotifications:
            drawToggle(context, knob_.value());
            break;
        case SettingsRow::shortcut:
            drawShortcutPill(context);
            break;
        case SettingsRow::display:
            drawSegmentedControl(context, {{"Built-in", 0, 1}, {"External", 1, 1}}, gfx::Color::white(0.15), false,
                                 displayTrackRect(), displaySegmentWidth(), segment_.value());
            break;
        case SettingsRow::buddyStyle:
            drawSwatches(context);
            break;
        case SettingsRow::softwareUpdate:
            drawUpdatePill(context);
            break;
    }
}

void SettingsRowView::drawToggle(gfx::Context& context, double v) const {
    const Rect b = bounds();
    const Rect track(b.width() - 12 - 24, b.midY() - 7.5, 24, 15);
    context.fillRoundedRect(track, 7.5, gfx::Color::white(0.15).blended(v, accentOrange));
    {
        // Ends the clip with this block; otherwise it would also cut the knob's shadow below.
        gfx::SavedState saved(context);
        context.clip(gfx::Path::roundedRect(track, 7.5));
        context.fillLinearGradient(Rect(track.minX(), track.maxY() - 1.5, track.width(), 1.5),
                                   {{0, gfx::Color::black(0.28)}, {1, gfx::Color::black(0)}}, -90);
    }
    {
        gfx::SavedState saved(context);
        context.setLineWidth(1);
        // The path lies half a line width inside the track, so the stroke of 1 stays within it;
        // the radius shrinks by the same 0.5.
        context.stroke(gfx::Path::roundedRect(track.insetBy(0.5, 0.5), 7), gfx::Color::white(1, 0.06));
    }
    gfx::SavedState saved(context);
    context.setShadow({Point{0, -0.5}, 1, gfx::Color::black(0.22)});
    // The knob travels 24 - 13 - 2 = 9: it starts 1 from the left end at v = 0 and stops 1 from
    // the right end at v = 1.
    context.fillEllipse(Rect(track.minX() + 1 + v * (24 - 13 - 2), track.minY() + 1, 13, 13), gfx::Color::white(0.95));
}

Rect SettingsRowView::shortcutPillRect() const {
    const Rect b = bounds();
    const bool recording = shortcutState.has_value();
    const std::string text = recording ? "Recording…" : settings_.openShortcut().displayText();
    const double textWidth = std::ceil(gfx::measureText(text, pillFont()).width);
    // Padding of 6 on each side, plus 11 for the dot while recording: a text 30.2 wide rounds up
    // to 31 and gives 43. The minimum of 20 equals the height, so a short key stays a circle.
    const double w = std::max(textWidth + 12 + (recording ? 11 : 0), 20.0);
    return Rect(b.maxX() - 12 - w, b.midY() - 10, w, 20);
}

double SettingsRowView::textRoom() const {
    const Rect b = bounds();
    double controlLeft = b.maxX();
    switch (row) {
        case SettingsRow::quietMode:
        case SettingsRow::interfaceSounds:
        case SettingsRow::farmNotifications:
            controlLeft = b.width() - 12 - 24;
            break;
        case SettingsRow::shortcut:
            controlLeft = shortcutPillRect().minX();
            break;
        case SettingsRow::display:
            controlLeft = displayTrackRect().minX();
            break;
        case SettingsRow::buddyStyle:
            controlLeft = firstSwatchX();
            break;
        case SettingsRow::softwareUpdate:
            // Repeats the padding of 14 and the margin of 10 from drawUpdatePill(); the two must
            // change together.
            controlLeft = b.maxX() - gfx::measureText(updateState.buttonTitle, pillFont()).width - 14 - 10;
            break;
    }
    // Takes off a gap of 8 and the text's start at 38. A toggle in a row 300 wide leaves 264 - 46
    // = 218; a very narrow row gives 0, never a negative width.
    return std::max(controlLeft - 8 - 38, 0.0);
}

void SettingsRowView::drawShortcutPill(gfx::Context& context) const {
    const bool recording = shortcutState.has_value();
    const std::string text = recording ? "Recording…" : settings_.openShortcut().displayText();
    const Rect pill = shortcutPillRect();
    context.fillRoundedRect(pill, 10, gfx::Color::white(0.16));
    // Moved by half of the 11 kept for the dot, so the text is centred in the space beside it.
    context.drawTextCentered(text, pillFont(), gfx::Color::white(0.85), pill.offsetBy(recording ? 5.5 : 0, 0));
    if (recording) context.fillEllipse(Rect(pill.minX() + 7, pill.midY() - 3, 6, 6), accentOrange);
}

void SettingsRowView::drawUpdatePill(gfx::Context& context) const {
    const Rect b = bounds();
    const std::string& text = updateState.buttonTitle;
    const double w = gfx::measureText(text, pillFont()).width + 14;
    const Rect pill(b.maxX() - w - 10, b.midY() - 10, w, 20);
    context.fillRoundedRect(pill, 10, gfx::Color::white(0.16));
    context.drawTextCentered(text, pillFont(), gfx::Color::white(0.78), pill);
}

void SettingsRowView::drawSwatches(gfx::Context& context) const {
    const double firstX = firstSwatchX();
    // The dot takes the first 3 of this height of 20 and the swatches the last 14, which leaves 3
    // between them.
    const double y0 = bounds().midY() - 10;
    const int selected = indexOf(settings_.buddyColor());
    const bool blinking = isBlinking();
    for (std::size_t i = 0; i < allBuddyColors.size(); ++i) {
        const Rect rect(firstX + swatchPitch * static_cast<double>(i), y0 + 6, swatchSize, swatchSize);
        const gfx::Path body = buddyBodyPath(rect);
        fillShadedPath(context, body, buddyBodyColor(allBuddyColors[i]), rect, 0.22, 0.23);
        // Only the selected buddy blinks: its eyes go from 0.29 * 14 = 4.06 to 1 high. eyeY is
        // worked out from this height, so they close towards their own middle.
        const double eyeHeight = blinking && static_cast<int>(i) == selected ? 1.0 : 0.29 * swatchSize;
        const double eyeY = rect.minY() + 0.54 * swatchSize - eyeHeight / 2;
        for (double eyeX : {0.36, 0.67}) {
            context.fillRoundedRect(Rect(rect.minX() + eyeX * swatchSize - 0.08 * swatchSize, eyeY,
                                         0.16 * swatchSize, eyeHeight),
                                    0.08 * swatchSize, gfx::Color::white());
        }
    }
    // The value is a swatch index with a fraction, so the dot glides between swatches. At 2 its
    // centre is firstX + 7 + 44, the middle of the third.
    context.fillEllipse(Rect(firstX + 7 + swatchPitch * dot_.value - 1.5, y0, 3, 3), gfx::Color::white(0.9));
}

// --- SettingsQuitButton

namespace {
const gfx::Font& quitFont() { return titleFont(); }
}  // namespace

SettingsQuitButton::SettingsQuitButton() : icon("x-bold", gfx::Color::white(0.82)) {
    highlight.onChange = [this] {
        icon.tint = gfx::Color::white(0.82 + 0.13 * highlight.progress());
        // The icon is a view of its own, so the button's redraw request is made separately from
        // the icon's.
        icon.setNeedsDisplay();
        setNeedsDisplay();
    };
    addSubview(&icon);
}

// 30 is where draw() starts the text, after the icon's 12 + 12 and a gap of 6; 12 stays free on
// the right. A text 20.3 wide gives 21 + 42 = 63.
double SettingsQuitButton::preferredWidth() { return std::ceil(gfx::measureText("Quit", quitFont()).width) + 30 + 12; }

void SettingsQuitButton::layout() { icon.setFrame(Rect(12, (bounds().height() - 12) / 2, 12, 12)); }

void SettingsQuitButton::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    // Size and highlight are enough as a key, since the text is fixed and the colours follow from
    // the progress.
    picture_.draw(context, b, {b.size.width, b.size.height, highlight.progress()}, [this](gfx::Context& c) {
        const Rect r = bounds();
        c.fillRoundedRect(r, r.height() / 2, highlight.highlightColor());
        const double h = gfx::measureText("Quit", quitFont()).height;
        c.drawText("Quit", quitFont(), gfx::Color::white(0.82 + 0.13 * highlight.progress()),
                   Point{30, r.midY() - h / 2});
    });
}

void SettingsQuitButton::mouseDown(const MouseEvent&) {
    if (onClick) onClick();
}

std::optional<AccessibilityElement> SettingsQuitButton::accessibilityElement() const {
    AccessibilityElement element;
    element.role = AccessibilityRole::button;
    element.label = "Quit Lumetto";
    element.focused = highlight.selected;
    element.selected = highlight.selected;
    return element;
}

bool SettingsQuitButton::accessibilityPress() {
    // As on the rows, false reports that no handler was there to run.
    if (!onClick) return false;
    onClick();
    return true;
}

void SettingsQuitButton::mouseEntered(const MouseEvent&) {
    highlight.hovered = true;
    highlight.update(true);
}

void SettingsQuitButton::mouseExited(const MouseEvent&) {
    highlight.hovered = false;
    highlight.update(true);
}

}  // namespace lumetto
