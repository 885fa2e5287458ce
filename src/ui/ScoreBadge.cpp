/*
 * Keeps an icon, a counting number and a spoken label in step with one score. A new value is first
 * limited to the range that can be shown, then stored, handed to the number and put into the
 * label; a layout follows, as the number's width may change.
 */
#include "ui/ScoreBadge.h"

#include <algorithm>

#include "platform/gfx/Text.h"

namespace lumetto {

namespace {

// A score is never shown below zero or beyond what the abbreviation writes.
std::int64_t shown(std::int64_t value) { return std::clamp<std::int64_t>(value, 0, largestShownScore); }

}  // namespace

// accessibilityLabel_ can copy label_ here because label_ is declared, and so initialized, before
// it.
ScoreBadge::ScoreBadge(const std::string& iconName, std::string label, gfx::Color color)
    : View(Rect(0, 0, 0, 0)), icon(iconName, color), label_(std::move(label)), accessibilityLabel_(label_) {
    number.textColor = color;
    addSubview(&icon);
    addSubview(&number);
}

double ScoreBadge::scoreBadgeWidth(std::int64_t score, std::int64_t best) {
    static const gfx::Font font = gfx::Font::monospacedDigitSystem(11, gfx::FontWeight::medium);
    return std::max(gfx::measureText(abbreviatedScore(shown(score)), font).width,
                    gfx::measureText(abbreviatedScore(shown(best)), font).width) +
           18;
}

void ScoreBadge::setValue(std::int64_t value) {
    value = shown(value);
    lastValue_ = value;
    number.setValueImmediately(value);
    accessibilityLabel_ = label_ + " " + std::to_string(value);
    setNeedsLayout();
}

bool ScoreBadge::updateValue(std::int64_t value, double now) {
    value = shown(value);
    // Compared after the limit, so going from 0 to -5 is no change. While lastValue_ is empty, any
    // value counts as new.
    if (lastValue_ == value) return false;
    lastValue_ = value;
    number.setValue(value, now);
    accessibilityLabel_ = label_ + " " + std::to_string(value);
    setNeedsLayout();
    return true;
}

void ScoreBadge::layout() {
    const double h = bounds().height(), w = bounds().width();
    icon.setFrame(Rect(0, (h - 14) / 2, 14, 14));
    // Starts after the icon's 14 and a gap of 4, the same 18 that scoreBadgeWidth() adds. A wider
    // number gets a frame beyond the badge's edge.
    number.setFrame(Rect(18, (h - 16) / 2, std::max(number.fittingWidth(), w - 18), 16));
}

}  // namespace lumetto

namespace lumetto {

std::optional<AccessibilityElement> ScoreBadge::accessibilityElement() const {
    AccessibilityElement element;
    element.role = AccessibilityRole::staticText;
    element.label = accessibilityLabel_;
    element.coversSubviews = true;
    return element;
}

}  // namespace lumetto
