/*
 * Draws a clickable button from a shortcut text, split into round key caps, and a caption beside
 * them. Cap positions, widths and the caption's origin are worked out on demand from the texts and
 * the two sizes, so measuring and painting share one geometry. The painted picture is kept under a
 * key of the values paint depends on, and the ink area that bounds it is remembered in the same
 * way. Mouse presses change the look through pressed_, and a release inside the bounds runs
 * onClick.
 */
#include "ui/ShortcutButton.h"

#include "platform/gfx/Context.h"

#include <cmath>
#include <sstream>

namespace lumetto {

namespace {

const gfx::Font& keyFont() {
    // Made at the first use and shared by every button; measuring and drawing with the same font
    // is what makes the widths fit.
    static const gfx::Font font = gfx::Font::system(10, gfx::FontWeight::medium);
    return font;
}

// Doubling before rounding gives steps of one half: 3.3 becomes 6.6, then 7, then 3.5.
double roundToHalf(double v) { return std::round(2 * v) / 2; }

}  // namespace

ShortcutButton::ShortcutButton(std::string shortcut, std::string caption)
    : shortcut(std::move(shortcut)), caption(std::move(caption)) {}

void ShortcutButton::setShortcut(const std::string& text) {
    if (text == shortcut) return;
    shortcut = text;
    setNeedsDisplay();
}

void ShortcutButton::setCaption(const std::string& text) {
    if (text == caption) return;
    caption = text;
    setNeedsDisplay();
}

// Splitting on white space drops repeated spaces, and an empty shortcut gives no caps.
std::vector<std::string> ShortcutButton::keyCaps() const {
    if (shortcut == "Space") return {"Space"};
    std::vector<std::string> caps;
    std::istringstream words(shortcut);
    for (std::string word; words >> word;) caps.push_back(word);
    return caps;
}

// Two caps at the default sizes take 2 × 16 + 2 = 34; without caps the width is 0, not −2.
double ShortcutButton::keysWidth() const {
    const double n = static_cast<double>(keyCaps().size());
    return n * keyWidth + std::max(n - 1, 0.0) * keyGap;
}

// The 3 points between caps and caption appear in captionOrigin too; the two must change together.
double ShortcutButton::preferredWidth() const { return keysWidth() + 3 + gfx::measureText(caption, keyFont()).width; }

Rect ShortcutButton::capRect(std::size_t index) const {
    return Rect(static_cast<double>(index) * (keyWidth + keyGap), (bounds().height() - keyWidth) / 2, keyWidth,
                keyWidth);
}

std::optional<Point> ShortcutButton::capTextBaseline(const std::string& cap, const Rect& rect) {
    const Rect ink = gfx::measureText(cap, keyFont()).inkBounds;
    if (ink.isEmpty()) return std::nullopt;
    // Shifts the middle of the ink onto the middle of the cap: a cap centred at 8 and ink centred
    // at 3.3 give 4.7, rounded to 4.5.
    return Point{roundToHalf(rect.midX() - ink.midX()), roundToHalf(rect.midY() - ink.midY())};
}

Point ShortcutButton::captionOrigin() const {
    return Point{keysWidth() + 3, (bounds().height() - gfx::measureText(caption, keyFont()).height) / 2};
}

Rect ShortcutButton::inkArea() const {
    const Size size = bounds().size;
    // Everything measureInkArea depends on is compared. A new input to the layout has to be added
    // here, to MeasuredInk and to the picture's key, or a stale area or picture is reused.
    if (!ink_ || ink_->size != size || ink_->shortcut != shortcut ||
        ink_->caption != caption || ink_->keyWidth != keyWidth || ink_->keyGap != keyGap)
        ink_ = MeasuredInk{size, shortcut, caption, keyWidth, keyGap, measureInkArea()};
    return ink_->area;
}

Rect ShortcutButton::measureInkArea() const {
    Rect area = bounds();
    const auto caps = keyCaps();
    for (std::size_t i = 0; i < caps.size(); ++i) {
        // The space mark is a stroked path, not text, so it has no glyph ink to add.
        if (caps[i] == "Space") continue;
        const auto baseline = capTextBaseline(caps[i], capRect(i));
        if (!baseline) continue;
        const Rect ink = gfx::measureText(caps[i], keyFont()).inkBounds;
        area = area.unionWith(ink.offsetBy(baseline->x, baseline->y));
    }
    const gfx::TextMetrics metrics = gfx::measureText(caption, keyFont());
    const Point origin = captionOrigin();
    if (!metrics.inkBounds.isEmpty())
        area = area.unionWith(metrics.inkBounds.offsetBy(origin.x, origin.y + metrics.descent));
    return area;
}

void ShortcutButton::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    // Wide caps and the caption's glyphs may reach past the bounds: the kept picture holds all their ink.
    picture_.draw(context, inkArea(), {b.size.width, b.size.height, shortcut, caption, keyWidth, keyGap, pressed_},
                  [this](gfx::Context& c) { paint(c); });
}

void ShortcutButton::paint(gfx::Context& context) const {
    const auto caps = keyCaps();
    for (std::size_t i = 0; i < caps.size(); ++i) {
        const std::string& cap = caps[i];
        const Rect capRect = this->capRect(i);
        context.fillRoundedRect(capRect, keyWidth / 2, gfx::Color::white(pressed_ ? 0.25 : 0.13));
        const double mx = capRect.midX(), my = capRect.midY();
        if (cap == "Space") {
            // A small bracket open at the top, like the bar of a space key seen from above.
            gfx::Path mark;
            mark.moveTo({mx - 4, my + 1.5});
            mark.lineTo({mx - 4, my - 1.5});
            mark.lineTo({mx + 4, my - 1.5});
            mark.lineTo({mx + 4, my + 1.5});
            // Limits the line settings to this mark, so they do not carry over to what is drawn
            // next.
            gfx::SavedState saved(context);
            context.setLineWidth(1);
            context.setLineCap(gfx::LineCap::round);
            context.setLineJoin(gfx::LineJoin::round);
            context.stroke(mark, gfx::Color::white(0.9));
        } else {
            // Centred on the glyphs' ink rather than the line box, so capitals and symbols sit in the middle.
            if (const auto baseline = capTextBaseline(cap, capRect)) {
                context.drawTextAtBaseline(cap, keyFont(), gfx::Color::white(0.9), *baseline);
            } else {
                // A cap without ink has no baseline to compute, so its line box is centred
                // instead.
                context.drawTextCentered(cap, keyFont(), gfx::Color::white(0.9), capRect);
            }
        }
    }
    context.drawText(caption, keyFont(), gfx::Color::white(pressed_ ? 0.95 : 0.65), captionOrigin());
}

void ShortcutButton::mouseDown(const MouseEvent&) {
    pressed_ = true;
    setNeedsDisplay();
}

void ShortcutButton::mouseUp(const MouseEvent& event) {
    // Dragging off the button before letting go cancels the click.
    const bool inside = bounds().contains(convertFromWindow(event.locationInWindow));
    pressed_ = false;
    setNeedsDisplay();
    // Runs last, after the pressed look is cleared, so the handler finds the button released.
    if (inside && onClick) onClick();
}

std::optional<AccessibilityElement> ShortcutButton::accessibilityElement() const {
    std::string label = accessibilityLabel;
    if (label.empty()) label = caption.empty() ? shortcut : shortcut + " " + caption;
    AccessibilityElement element;
    element.role = AccessibilityRole::button;
    element.label = std::move(label);
    return element;
}

bool ShortcutButton::accessibilityPress() {
    // Without a handler the press is reported as not done.
    if (!onClick) return false;
    onClick();
    return true;
}

}  // namespace lumetto
