// The small number inside the score badges: an integer in a compact form (12K, 3M, 1B) that counts up on a
// spring when it grows. The host's frame loop advances it, so a closed panel has nothing ticking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "motion/Motion.h"
#include "platform/gfx/Color.h"
#include "platform/view/View.h"

namespace lumetto {

// The largest number the badges show; larger scores read as this one.
inline constexpr std::int64_t largestShownScore = 999'999'999'999;

// Below 10,000 the digits; then thousands "K", millions "M" and billions "B", by integer division. Negative
// numbers are written as they are; numbers above `largestShownScore` abbreviate as that number.
std::string abbreviatedScore(std::int64_t n);

class AnimatedScoreView : public View {
public:
    explicit AnimatedScoreView(double now = 0);

    gfx::Color textColor = gfx::Color::white();

    // A new value at the time `now`: a growth counts up (in a window, without reduced motion), anything else
    // jumps.
    void setValue(std::int64_t n, double now);
    void setValueImmediately(std::int64_t n);
    // Moves the count to the time `now`; true while it still counts.
    bool advance(double now);
    bool isCounting() const { return counting_; }
    std::optional<std::int64_t> value() const { return value_; }
    // The number on screen.
    std::int64_t shownValue() const;
    double fittingWidth() const;

    void draw(gfx::Context& context, const Rect& dirty) override;

private:
    void jump();

    std::optional<std::int64_t> value_;
    Spring spring_;
    double lastTime_;
    bool counting_ = false;
};

}  // namespace lumetto
