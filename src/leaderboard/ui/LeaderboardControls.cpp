/*
 * Draws the leaderboard's buttons, focus rows, fills and labels, and turns focus, mouse and key
 * events into callbacks set by the owner. Drawing goes through a kept picture keyed on the values
 * that shape it, so a new value read while painting must also join the key, in the header's tuple
 * order. For a button, focus or hover changes the highlight, the highlight calls updateAppearance,
 * and draw uses the colours cached there; a row asks its highlight for the fill while drawing. A
 * callback may tear the page down, so code after it must not touch the control.
 */
#include "leaderboard/ui/LeaderboardControls.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/gfx/SvgIcon.h"
#include "platform/view/PhosphorIcon.h"

namespace lumetto {

namespace {

const gfx::Font buttonFont = gfx::Font::system(12, gfx::FontWeight::medium);
constexpr double leadingImageSide = 20;
constexpr double leadingImageGap = 4;

}  // namespace

// --- LeaderboardButton

LeaderboardButton::Appearance LeaderboardButton::appearanceFor(bool isSubmitControl, bool isHeaderControl,
                                                               bool currentPlayer, bool selected, double p) {
    // The submit look wins over the other flags and ignores p, so focus and hover leave its
    // colours alone.
    if (isSubmitControl) return {gfx::Color::white(), leaderboardAccent, gfx::Color::white()};
    const gfx::Color content = gfx::Color::white(0.82 + 0.15 * p);
    if (!isHeaderControl) {
        // The current player's row rises from 0.17 to 0.25 as p goes from 0 to 1, other buttons
        // from 0.10 to 0.18.
        return {content, gfx::Color::white((currentPlayer ? 0.17 : 0.10) + 0.08 * p), content};
    }
    // A header button shows no background for a mere hover; its icon still brightens.
    return {content, gfx::Color::white(0.2, selected ? p : 0), gfx::Color::white(0.80 + 0.15 * p)};
}

LeaderboardButton::LeaderboardButton(std::string title) : View(Rect{}), title_(std::move(title)) {
    // The lambda's bare this is enough because the animator is a member and ends with the button.
    highlight.onChange = [this] { updateAppearance(); };
    // Seeds the colours from the default flags. The flags are plain fields, so whoever changes one
    // later must call updateAppearance again.
    updateAppearance();
}

void LeaderboardButton::setTitle(std::string title) {
    title_ = std::move(title);
    setNeedsDisplay();
}

void LeaderboardButton::setLeadingImage(std::shared_ptr<gfx::Image> image) {
    leadingImage_ = std::move(image);
    setNeedsDisplay();
}

void LeaderboardButton::setTemplateIcon(std::shared_ptr<gfx::SvgIcon> icon, Size size) {
    templateIcon_ = std::move(icon);
    templateIconSize_ = size;
    setNeedsDisplay();
}

PhosphorIcon& LeaderboardButton::addIconView(std::unique_ptr<PhosphorIcon> icon) {
    PhosphorIcon& view = *icon;
    // The view tree gets a plain pointer while iconViews_ keeps the ownership; the returned
    // reference survives growth of the vector, which moves only the unique_ptr.
    addSubview(&view);
    iconViews_.push_back(std::move(icon));
    updateAppearance();
    return view;
}

void LeaderboardButton::layout() {
    const Rect b = bounds();
    for (auto& icon : iconViews_) {
        const Size s = icon->frame().size;
        // A 14 point icon in a 20 point button lands at 10 - 7 = 3 on both axes.
        icon->setFrameOrigin(Point{b.midX() - s.width / 2, b.midY() - s.height / 2});
    }
}

void LeaderboardButton::setEnabled(bool enabled) {
    enabled_ = enabled;
    setAlpha(enabled ? 1.0 : 0.4);
    // Dropping the tracking makes a release that follows a disable do nothing, and the focus is
    // given up so that keys stop arriving here. Enabling again does not take the focus back.
    if (!enabled) {
        tracking_ = false;
        if (isFirstResponder()) window()->makeFirstResponder(nullptr);
    }
}

// Recomputes the cached colours from the flags and the highlight's progress, then asks for a
// redraw.
void LeaderboardButton::updateAppearance() {
    appearance_ = appearanceFor(isSubmitControl, isHeaderControl, currentPlayer, highlight.selected,
                                highlight.progress());
    // Icon views in other buttons keep the tint they were made with.
    if (isHeaderControl) {
        for (auto& icon : iconViews_) {
            icon->tint = appearance_.icon;
            icon->setNeedsDisplay();
        }
    }
    setNeedsDisplay();
}

void LeaderboardButton::showSelectedImmediately() {
    highlight.selected = true;
    // The update runs without animation and stop ends a tween still under way, so a later focus
    // change starts from the full highlight.
    highlight.update(false);
    highlight.stop();
    updateAppearance();
}

// The callbacks run from copies: a press or key may rebuild the page and so destroy this control.
void LeaderboardButton::pressed() {
    if (auto press = onPress) press();
}

bool LeaderboardButton::becomeFirstResponder() {
    highlight.selected = true;
    // Outside a window there is nothing to animate, so the highlight jumps. The explicit
    // updateAppearance is needed because a header button's background depends on selected itself,
    // not only on the progress.
    highlight.update(window() != nullptr);
    updateAppearance();
    return true;
}

bool LeaderboardButton::resignFirstResponder() {
    highlight.selected = false;
    highlight.update(window() != nullptr);
    updateAppearance();
    return true;
}

bool LeaderboardButton::keyDown(const KeyEvent& event) {
    // The panel decides what every key does, Space included.
    auto handler = onKey;
    // Without a handler the key counts as not taken.
    return handler && handler(event);
}

void LeaderboardButton::mouseDown(const MouseEvent&) {
    if (!enabled_) return;
    // The focus moves on the press already, while the action waits for the release in mouseUp.
    if (auto* host = window()) host->makeFirstResponder(this);
    tracking_ = true;
}

void LeaderboardButton::mouseUp(const MouseEvent& event) {
    if (!tracking_) return;
    // Cleared before pressed, which may destroy this button.
    tracking_ = false;
    // The event is in window coordinates and must be converted before the test; a release outside
    // the button cancels the click.
    if (enabled_ && bounds().contains(convertFromWindow(event.locationInWindow))) pressed();
}

void LeaderboardButton::mouseEntered(const MouseEvent&) {
    if (!enabled_) return;
    highlight.hovered = true;
    highlight.update(true);
}

void LeaderboardButton::mouseExited(const MouseEvent&) {
    // No enabled check here, unlike mouseEntered: a button disabled under the pointer must still
    // lose its hover.
    highlight.hovered = false;
    highlight.update(true);
}

void LeaderboardButton::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    // The two images enter the key as addresses, so a changed picture has to arrive as a new
    // object to be noticed.
    picture_.draw(context, b,
                  {b.size.width, b.size.height, cornerRadius, title_, appearance_.content, appearance_.background,
                   isHeaderControl, leadingImage_.get(), templateIcon_.get(), templateIconSize_},
                  [this](gfx::Context& c) { paint(c); });
}

void LeaderboardButton::paint(gfx::Context& context) const {
    const Rect b = bounds();
    if (appearance_.background.alpha > 0) context.fillRoundedRect(b, cornerRadius, appearance_.background);
    // A header button's look is its background and its icon view.
    if (isHeaderControl) return;
    // A template icon replaces the title and the leading image altogether.
    if (templateIcon_) {
        const Size s = templateIconSize_;
        context.drawTemplateIcon(*templateIcon_, Rect(b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height),
                                 appearance_.content);
        return;
    }
    const gfx::TextMetrics m = gfx::measureText(title_, buttonFont);
    const double imageWidth = leadingImage_ ? leadingImageSide + leadingImageGap : 0;
    // Keeps 4 points free on each side. In a 120 point button with an image and a 200 point title,
    // available is 112, the title gets 112 - 24 = 88, and x starts at 60 - 56 = 4.
    const double available = std::max(b.width() - 8, 0.0);
    const double textWidth = std::min(m.width, std::max(available - imageWidth, 0.0));
    double x = b.midX() - (imageWidth + textWidth) / 2;
    if (leadingImage_) {
        // The saved state confines the unsmoothed scaling to the image; it is restored before the
        // title is drawn.
        gfx::SavedState saved(context);
        context.setInterpolation(gfx::Interpolation::none);
        context.drawImage(*leadingImage_,
                          Rect(x, b.midY() - leadingImageSide / 2, leadingImageSide, leadingImageSide));
        x += imageWidth;
    }
    // The extra point keeps a title that just fits from being cut through rounding.
    context.drawTextTruncated(title_, buttonFont, appearance_.content, Point{x, b.midY() - m.height / 2}, textWidth + 1);
}

// --- LeaderboardReadOnlyRow

LeaderboardReadOnlyRow::LeaderboardReadOnlyRow(Rect frame) : View(frame) {
    // No colours are cached here, so a redraw request is all a highlight step needs.
    highlight.onChange = [this] { setNeedsDisplay(); };
}

bool LeaderboardReadOnlyRow::becomeFirstResponder() {
    highlight.selected = true;
    highlight.update(window() != nullptr);
    setNeedsDisplay();
    return true;
}

bool LeaderboardReadOnlyRow::resignFirstResponder() {
    highlight.selected = false;
    highlight.update(window() != nullptr);
    setNeedsDisplay();
    return true;
}

bool LeaderboardReadOnlyRow::keyDown(const KeyEvent& event) {
    auto handler = onKey;
    return handler && handler(event);
}

void LeaderboardReadOnlyRow::mouseDown(const MouseEvent&) {
    if (auto* host = window()) host->makeFirstResponder(this);
}

void LeaderboardReadOnlyRow::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    const gfx::Color fill = highlight.highlightColor();
    // The lambda holds b and fill by reference, so it has to run before draw returns.
    picture_.draw(context, b, {b.size.width, b.size.height, fill},
                  [&](gfx::Context& c) { c.fillRoundedRect(b, 9, fill); });
}

// --- LeaderboardDocumentView

void LeaderboardDocumentView::displayContent(gfx::Context& context, const Rect&) {
    // The picture holds every row, whatever part of the board this frame redraws.
    const Rect b = bounds();
    // Passes the full bounds instead of the dirty rectangle, since a partly drawn picture would be
    // reused for later frames. The qualified call reaches the base drawing without re-entering
    // this override.
    picture_.draw(context, b, {b.size.width, b.size.height, contentRevision()},
                  [&](gfx::Context& c) { View::displayContent(c, b); });
}

std::optional<AccessibilityElement> LeaderboardDocumentView::accessibilityElement() const {
    // With no label the container reports no element of its own; with one it stands in for its
    // subviews.
    if (accessibilityLabel.empty()) return std::nullopt;
    AccessibilityElement element;
    element.label = accessibilityLabel;
    element.coversSubviews = true;
    return element;
}

// --- LeaderboardFill

void LeaderboardFill::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    picture_.draw(context, b, {b.size.width, b.size.height, cornerRadius, color},
                  [&](gfx::Context& c) { c.fillRoundedRect(b, cornerRadius, color); });
}

// --- LeaderboardLabel

LeaderboardLabel::LeaderboardLabel(Rect frame, std::string text, gfx::Font font, gfx::Color color)
    : View(frame), text(std::move(text)), font(std::move(font)), color(color) {}

void LeaderboardLabel::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    // The label's fields are public and have no setters, so writing one does not request a redraw
    // by itself.
    picture_.draw(context, b,
                  {b.size.width, b.size.height, text, font, color, alignment, verticallyCentered, maxLines, background,
                   cornerRadius},
                  [this](gfx::Context& c) { paint(c); });
}

void LeaderboardLabel::paint(gfx::Context& context) const {
    const Rect b = bounds();
    // Filled before the empty check, so a label without text still shows its background.
    if (background.alpha > 0) context.fillRoundedRect(b, cornerRadius, background);
    if (text.empty()) return;
    const gfx::TextMetrics m = gfx::measureText(text, font);
    // Text that fits on one line takes this path whatever maxLines is. Wider text gets the full
    // width, which puts x at the left edge for each alignment.
    if (maxLines == 1 || m.width <= b.width()) {
        const double width = std::min(m.width, b.width());
        // In a 100 point label, 60 point text starts at 20 when centred, 40 when right aligned and
        // 0 otherwise.
        const double x = alignment == gfx::TextAlignment::center  ? b.midX() - width / 2
                         : alignment == gfx::TextAlignment::right ? b.maxX() - width
                                                                  : b.minX();
        const double top = verticallyCentered ? b.midY() - m.height / 2 : b.minY();
        context.drawTextTruncated(text, font, color, Point{x, top}, std::max(b.width(), 1.0));
        return;
    }
    const Size wrapped = gfx::measureWrappedText(text, font, b.width());
    // With 15 point lines, text wrapping to five lines measures 75 and is limited to 45 at
    // maxLines 3; the clip below hides the rest.
    const double height = std::min(wrapped.height, m.height * maxLines);
    // Text taller than the label starts at its top edge, so the first line stays visible.
    const double top = verticallyCentered ? std::max(b.midY() - height / 2, b.minY()) : b.minY();
    gfx::SavedState saved(context);
    context.clipToRect(Rect(b.minX(), top, b.width(), height));
    context.drawWrappedText(text, font, color, Rect(b.minX(), top, b.width(), height), alignment);
}

// --- LeaderboardTextCell

Rect LeaderboardTextCell::textRect(const Rect& frame, double naturalHeight) const {
    // A 200 by 30 frame with natural height 16 and trailingInset 24 gives x 10, y 7, width 156 and
    // height 16. A frame narrower than the insets gives width 0, not a negative one.
    const double h = std::min(naturalHeight, frame.height());
    return Rect(frame.minX() + 10, frame.midY() - h / 2, std::max(frame.width() - 20 - trailingInset, 0.0), h);
}

void LeaderboardTextCell::applyTo(TextField::Style& style) const {
    // These insets must stay equal to those in textRect, or the two would place the text
    // differently.
    style.leadingInset = 10;
    style.trailingInset = 10 + trailingInset;
}

std::optional<AccessibilityElement> LeaderboardButton::accessibilityElement() const {
    AccessibilityElement element;
    element.role = AccessibilityRole::button;
    element.label = accessibilityLabel.empty() ? title_ : accessibilityLabel;
    element.help = accessibilityHelp;
    element.focused = isFirstResponder();
    element.enabled = enabled_;
    element.coversSubviews = true;
    return element;
}

bool LeaderboardButton::accessibilityPress() {
    if (!enabled_) return false;
    // Runs the same action as a click but leaves the focus where it is. Nothing of the button is
    // read afterwards.
    pressed();
    return true;
}

std::optional<AccessibilityElement> LeaderboardReadOnlyRow::accessibilityElement() const {
    AccessibilityElement element;
    element.role = AccessibilityRole::row;
    // The row is reported even with an empty label, because it can hold the focus.
    element.label = accessibilityLabel;
    element.focused = isFirstResponder();
    element.coversSubviews = true;
    return element;
}

std::optional<AccessibilityElement> LeaderboardLabel::accessibilityElement() const {
    std::string label = accessibilityLabel.empty() ? text : accessibilityLabel;
    // A label with neither text nor a spoken name is left out, so a reader does not stop on a
    // blank element.
    if (label.empty()) return std::nullopt;
    AccessibilityElement element;
    element.role = AccessibilityRole::staticText;
    element.label = std::move(label);
    element.help = toolTip();
    return element;
}

}  // namespace lumetto
