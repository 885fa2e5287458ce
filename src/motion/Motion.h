// Small moving values outside the game simulations: springs, eased tweens and the screen cross-fade curves.
// Plain numbers stepped by whoever owns them.
#pragma once

#include <limits>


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

}  // namespace lumetto
