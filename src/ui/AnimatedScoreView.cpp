/*
 * Shows a score that runs up to its new value on a spring and jumps in the other cases. A new
 * value moves only the spring's target; each frame then steps the spring, and drawing reads the
 * rounded position, so the stored value and the number on screen differ while a count runs.
 */
#include "ui/AnimatedScoreView.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/gfx/Text.h"
#include "ui/HighlightAnimator.h"

namespace lumetto {

namespace {

const gfx::Font& numberFont() {
    static const gfx::Font font = gfx::Font::monospacedDigitSystem(11, gfx::FontWeight::medium);
    return font;
}

}  // namespace

std::string abbreviatedScore(std::int64_t n) {
    n = std::min(n, largestShownScore);
    if (n < 10'000) return std::to_string(n);
    if (n < 1'000'000) return std::to_string(n / 1'000) + "K";
    // Division drops the rest, so 999,999 reads 999K and 1,999,999 reads 1M.
    if (n <= 999'999'999) return std::to_string(n / 1'000'000) + "M";
    return std::to_string(n / 1'000'000'000) + "B";
}

AnimatedScoreView::AnimatedScoreView(double now) : View(Rect(0, 0, 0, 0)), lastTime_(now) {}

std::int64_t AnimatedScoreView::shownValue() const {
    const double rounded = std::round(spring_.value);
    if (!std::isfinite(rounded)) return 0;
    // The limits lie just inside the 64-bit range, about 9.22e18, which keeps the cast defined.
    return static_cast<std::int64_t>(std::clamp(rounded, -9.0e18, 9.0e18));
}

void AnimatedScoreView::jump() {
    spring_.value = spring_.target;
    spring_.velocity = 0;
    counting_ = false;
}

bool AnimatedScoreView::advance(double now) {
    if (!counting_) {
        // Keeping the clock current while idle stops the first step of the next count from
        // spanning the whole pause.
        lastTime_ = now;
        return false;
    }
    const std::int64_t before = shownValue();
    if (reduceMotion()) {
        jump();
    } else {
        spring_.step(now - lastTime_);
    }
    lastTime_ = now;
    if (spring_.isAtRest()) counting_ = false;
    if (shownValue() != before) setNeedsDisplay();
    return counting_;
}

void AnimatedScoreView::setValue(std::int64_t n, double now) {
    if (value_ && *value_ == n) return;
    // Brings a running count up to now before the target moves; a further growth then continues
    // from the present position and speed.
    advance(now);
    spring_.target = static_cast<double>(n);
    if (value_ && *value_ < n && !reduceMotion() && window()) {
        counting_ = true;
    } else {
        jump();
    }
    value_ = n;
    setNeedsDisplay();
}

void AnimatedScoreView::setValueImmediately(std::int64_t n) {
    spring_ = {static_cast<double>(n), 0, static_cast<double>(n)};
    counting_ = false;
    value_ = n;
    setNeedsDisplay();
}

double AnimatedScoreView::fittingWidth() const {
    // Takes the wider of the final and the shown text: on the way from 9,990 to 10,000 the four
    // digits can need more room than 10K.
    return std::max(gfx::measureText(abbreviatedScore(value_.value_or(0)), numberFont()).width,
                    gfx::measureText(abbreviatedScore(shownValue()), numberFont()).width);
}

void AnimatedScoreView::draw(gfx::Context& context, const Rect&) {
    const std::string text = abbreviatedScore(shownValue());
    const auto metrics = gfx::measureText(text, numberFont());
    context.drawText(text, numberFont(), textColor, Point{0, (bounds().height() - metrics.height) / 2});
}

}  // namespace lumetto
