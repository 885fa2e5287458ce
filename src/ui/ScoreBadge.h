// An icon, a counting number and a spoken label: the current score in the control bar and the best badge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/AnimatedScoreView.h"
#include "platform/view/PhosphorIcon.h"

namespace lumetto {

class ScoreBadge : public View {
public:
    ScoreBadge(const std::string& icon, std::string label, gfx::Color color);

    // The column width that fits both numbers' abbreviated texts.
    static double scoreBadgeWidth(std::int64_t score, std::int64_t best);

    // Shows the value at once.
    void setValue(std::int64_t value);
    // Shows the value, counting up to it; false when it was already shown.
    bool updateValue(std::int64_t value, double now);
    // Moves the count to `now`; true while it still counts.
    bool advance(double now) { return number.advance(now); }

    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    std::optional<std::int64_t> lastValue() const { return lastValue_; }

    AnimatedScoreView number;
    PhosphorIcon icon;

    void layout() override;
    std::optional<AccessibilityElement> accessibilityElement() const override;

private:
    std::string label_;
    std::string accessibilityLabel_;
    std::optional<std::int64_t> lastValue_;
};

}  // namespace lumetto
