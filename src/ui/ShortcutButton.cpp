#include "ui/ShortcutButton.h"

#include "platform/gfx/Context.h"

#include <cmath>
#include <sstream>

namespace lumetto {

namespace {

const gfx::Font& keyFont() {
    static const gfx::Font font = gfx::Font::system(10, gfx::FontWeight::medium);
    return font;
}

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

std::vector<std::string> ShortcutButton::keyCaps() const {
    if (shortcut == "Space") return {"Space"};
    std::vector<std::string> caps;
    std::istringstream words(shortcut);
    for (std::string word; words >> word;) caps.push_back(word);
    return caps;
}

double ShortcutButton::keysWidth() const {
    const double n = static_cast<double>(keyCaps().size());
    return n * keyWidth + std::max(n - 1, 0.0) * keyGap;
}

double ShortcutButton::preferredWidth() const { return keysWidth() + 3 + gfx::measureText(caption, keyFont()).width; }

void ShortcutButton::draw(gfx::Context& context, const Rect&) {
    const Rect b = bounds();
    picture_.draw(context, b, {b.size.width, b.size.height, shortcut, caption, keyWidth, keyGap, pressed_},
                  [this](gfx::Context& c) { paint(c); });
}

void ShortcutButton::paint(gfx::Context& context) const {
    const double h = bounds().height();
    double x = 0;
    for (const auto& cap : keyCaps()) {
        const Rect capRect(x, (h - keyWidth) / 2, keyWidth, keyWidth);
        context.fillRoundedRect(capRect, keyWidth / 2, gfx::Color::white(pressed_ ? 0.25 : 0.13));
        const double mx = capRect.midX(), my = capRect.midY();
        if (cap == "Space") {
            // A small bracket open at the top, like the bar of a space key seen from above.
            gfx::Path mark;
            mark.moveTo({mx - 4, my + 1.5});
            mark.lineTo({mx - 4, my - 1.5});
            mark.lineTo({mx + 4, my - 1.5});
            mark.lineTo({mx + 4, my + 1.5});
            gfx::SavedState saved(context);
            context.setLineWidth(1);
            context.setLineCap(gfx::LineCap::round);
            context.setLineJoin(gfx::LineJoin::round);
            context.stroke(mark, gfx::Color::white(0.9));
        } else {
            // Centred on the glyphs' ink rather than the line box, so capitals and symbols sit in the middle.
            auto metrics = gfx::measureText(cap, keyFont());
            const Rect ink = metrics.inkBounds;
            if (!ink.isEmpty()) {
                const double tx = roundToHalf(mx - ink.midX());
                const double baseline = roundToHalf(my - ink.midY());
                context.drawTextAtBaseline(cap, keyFont(), gfx::Color::white(0.9), Point{tx, baseline});
            } else {
                context.drawTextCentered(cap, keyFont(), gfx::Color::white(0.9), capRect);
            }
        }
        x = capRect.maxX() + keyGap;
    }
    const auto metrics = gfx::measureText(caption, keyFont());
    context.drawText(caption, keyFont(), gfx::Color::white(pressed_ ? 0.95 : 0.65),
                     Point{keysWidth() + 3, (h - metrics.height) / 2});
}

void ShortcutButton::mouseDown(const MouseEvent&) {
    pressed_ = true;
    setNeedsDisplay();
}

void ShortcutButton::mouseUp(const MouseEvent& event) {
    const bool inside = bounds().contains(convertFromWindow(event.locationInWindow));
    pressed_ = false;
    setNeedsDisplay();
    if (inside && onClick) onClick();
}

}  // namespace lumetto
