/*
 * Steps springs, evaluates eased tweens and computes the screen cross-fade alphas. Spring and
 * DualRateSpring share one closed-form step, while ResponseSpring integrates in small sub-steps.
 * All three snap onto the target once distance and speed are both tiny, so they come to an exact
 * rest. EasedTween keeps elapsed time and derives its value on demand through cubicBezierProgress.
 */
#include "motion/Motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>


namespace lumetto {

namespace {

constexpr double springStiffness = 24;
constexpr double openingStiffness = 19;
constexpr double snapDistance = 0.001;
constexpr double snapSpeed = 0.03;

constexpr double responseSubStep = 1.0 / 240.0;
constexpr double responseSnapDistance = 0.0005;
constexpr double responseSnapSpeed = 0.005;

// The closed-form step of a critically damped spring with stiffness k.
void stepCritical(double& value, double& velocity, double target, double k, double dt) {
    if (!(dt > 0) || (value == target && velocity == 0)) return;
    if (std::isinf(dt)) {
        // The closed form's limit; evaluating it would give inf * 0.
        value = target;
        velocity = 0;
        return;
    }
    // Critically damped motion with k as the decay rate: the offset follows e^(-k*dt) * (d +
    // a*dt). From 0 at rest towards 1 with k = 24 and dt = 1/60, d is -1, a is -24 and e about
    // 0.67, which gives a value near 0.062.
    double d = value - target;
    double a = velocity + k * d;
    double e = std::exp(-k * dt);
    value = target + e * (d + dt * a);
    velocity = e * (velocity - k * dt * a);
    if (std::fabs(value - target) < snapDistance && std::fabs(velocity) < snapSpeed) {
        value = target;
        velocity = 0;
    }
}


}  // namespace

void Spring::step(double dt) { stepCritical(value, velocity, target, springStiffness, dt); }

void DualRateSpring::step(double dt) {
    stepCritical(value, velocity, target, target == 1.0 ? openingStiffness : springStiffness, dt);
}

void ResponseSpring::step(double dt) {
    auto settled = [&] {
        return std::fabs(value - target) <= responseSnapDistance && std::fabs(velocity) <= responseSnapSpeed;
    };
    if (!(dt > 0) || settled()) return;
    if (std::isinf(dt) || !(duration > 0) || std::isinf(duration)) {
        // An endless step would never finish its sub-steps, and a zero period has no finite stiffness: both end
        // where the spring comes to rest.
        value = target;
        velocity = 0;
        return;
    }
    double omega = 2 * std::numbers::pi / duration;
    // This is 2 * (1 - bounce) * omega, so bounce 0 gives critical damping and bounce 1 none.
    double damping = (1 - bounce) * 4 * std::numbers::pi / duration;
    double remaining = dt;
    while (remaining > 0) {
        double h = std::min(remaining, responseSubStep);
        // Velocity is updated first and the value then moves by the new velocity; swapping the two
        // lines makes the integration less stable.
        velocity += h * (-omega * omega * (value - target) - damping * velocity);
        value += h * velocity;
        remaining -= h;
    }
    if (settled()) {
        value = target;
        velocity = 0;
    }
}

double cubicBezierProgress(double x, double p1x, double p1y, double p2x, double p2y) {
    if (!(x > 0)) return 0;
    if (x >= 1) return 1;
    // Newton's method looks for the curve parameter whose x matches the time fraction, starting
    // from x itself.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        double u = 1 - t;
        double curveX = 3 * u * u * t * p1x + 3 * u * t * t * p2x + t * t * t;
        double error = curveX - x;
        if (std::fabs(error) < 1e-6) break;
        double slope = 3 * u * u * p1x + 6 * u * t * (p2x - p1x) + 3 * t * t * (1 - p2x);
        if (slope == 0) break;
        t -= error / slope;
    }
    t = std::clamp(t, 0.0, 1.0);
    double u = 1 - t;
    return 3 * u * u * t * p1y + 3 * u * t * t * p2y + t * t * t;
}

double EasedTween::value() const {
    // Also catches a zero duration and `finished` before the division below.
    if (elapsed >= duration) return to;
    return from + (to - from) * cubicBezierProgress(elapsed / duration, p1x, p1y, p2x, p2y);
}

void EasedTween::retarget(double target, bool animated) {
    if (target == to) return;
    // Must run before `to` and `elapsed` change, because value() reads both; this keeps a
    // redirected tween from jumping.
    from = value();
    to = target;
    elapsed = animated ? 0 : finished;
}

double transitionInAlpha(double t) {
    if (std::isinf(t) || std::isnan(t)) return 1;
    if (t <= 0) return 0;
    double p = std::min(t / screenTransitionDuration, 1.0);
    double rest = 1 - p;
    return 1 - rest * rest * rest;
}

double transitionOutAlpha(double t) {
    if (!(t < screenTransitionDuration) || t == -std::numeric_limits<double>::infinity()) return 0;
    if (t < 0) return 1;
    double rest = 1 - t / screenTransitionDuration;
    double squared = rest * rest;
    // Sixth power: halfway through the fade the outgoing screen is at about 0.016, while the
    // incoming one is at 0.875.
    return squared * squared * squared;
}

}  // namespace lumetto
