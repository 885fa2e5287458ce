// Small moving values outside the game simulations: springs, eased tweens, the screen cross-fade curves and the
// hover/selection highlight animator.
#pragma once

#include <functional>
#include <limits>
#include <optional>

#include "platform/base/MainQueue.h"
#include "platform/gfx/Color.h"

namespace lumetto {

// A critically damped spring (stiffness 24), stepped in closed form once per frame.
struct Spring {
    double value = 0;
    double velocity = 0;
    double target = 0;

    // Exact comparison: a spring rests only once it has snapped.
    bool isAtRest() const { return value == target && velocity == 0; }
    void step(double dt);
};

// The panel's reveal: like `Spring`, but it opens (target exactly 1) a little more slowly (stiffness 19).
struct DualRateSpring {
    double value = 0;
    double velocity = 0;
    double target = 0;

    bool isAtRest() const { return value == target && velocity == 0; }
    void step(double dt);
};

// A spring given by the period of its undamped oscillation and a bounce (0 critically damped, towards 1 less
// damped), integrated in sub-steps of at most 1/240 s so that a long frame stays stable.
struct ResponseSpring {
    double value = 0;
    double velocity = 0;
    double target = 0;
    double duration = 0.5;
    double bounce = 0;

    void step(double dt);
};

// The eased value of a cubic-bezier timing curve from (0, 0) through (p1x, p1y), (p2x, p2y) to (1, 1) at the
// time fraction x.
double cubicBezierProgress(double x, double p1x, double p1y, double p2x, double p2y);

// A timed tween from `from` to `to`, eased by a cubic-bezier curve.
struct EasedTween {
    static constexpr double finished = std::numeric_limits<double>::infinity();

    double duration = 0;
    double p1x = 0;
    double p1y = 0;
    double p2x = 1;
    double p2y = 1;
    double from = 0;
    double to = 0;
    // Seconds since the tween started; `finished` once it has jumped or ended.
    double elapsed = finished;

    double value() const;
    bool isRunning() const { return elapsed < duration; }
    // Starts a new tween from the current value; without animation the value jumps to the target.
    void retarget(double target, bool animated);
};

// The alphas of the incoming and the outgoing screen t seconds into the 0.2 s cross-fade after a screen change.
// An infinite t is the jump used under reduced motion: fully in, fully out.
double transitionInAlpha(double t);
double transitionOutAlpha(double t);
inline constexpr double screenTransitionDuration = 0.2;

// Whether the desktop asks for reduced motion; every animation then jumps to its end. The host installs the real
// query; without one the answer is no.
bool reduceMotion();
void setReduceMotionQuery(std::function<bool()> query);

// The 0.15 s hover/selection highlight of buttons, tiles, tabs and rows: 0 plain, 0.5 hovered, 1 selected. While it
// animates it ticks on the main queue every 1/120 s, reading time from the shared clock.
class HighlightAnimator {
public:
    static constexpr double duration = 0.15;
    static constexpr double tickInterval = 1.0 / 120.0;
    // The fill at progress 0 and at progress 1.
    static constexpr gfx::Color baseFill = gfx::Color::white(0.09);
    static constexpr gfx::Color fullFill = gfx::Color::white(0.2);

    HighlightAnimator();
    ~HighlightAnimator();
    HighlightAnimator(const HighlightAnimator&) = delete;
    HighlightAnimator& operator=(const HighlightAnimator&) = delete;

    // Owners point it at their redraw.
    std::function<void()> onChange;
    // Set by the owner before `update`.
    bool selected = false;
    bool hovered = false;

    // Moves towards the level that `selected` and `hovered` now ask for; nothing when it is already headed there.
    void update(bool animated);
    // Jumps to the end of the running tween and stops ticking.
    void stop();

    // 0…1; kept current by the ticks while animating.
    double progress() const { return tween_.value(); }
    // The fill, from `baseFill` at progress 0 to `fullFill` at 1.
    gfx::Color highlightColor() const { return baseFill.blended(progress(), fullFill); }
    bool isAnimating() const { return timer_.has_value(); }
    const EasedTween& tween() const { return tween_; }

private:
    void advanceClock();
    void startTimer();
    void scheduleTick();
    void stopTimer();
    void tick();

    EasedTween tween_{duration, 0, 0, 0.58, 1, 0, 0, EasedTween::finished};
    double lastTime_;
    MainQueue* queue_ = nullptr;
    std::optional<MainQueue::TaskId> timer_;
};

}  // namespace lumetto
