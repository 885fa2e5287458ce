/*
 * Checks the motion code at three levels: springs advanced by explicit time steps, curves and
 * tweens computed from elapsed time, and the highlight animator that drives such a tween from a
 * timer. The spring tests compare against formulas written out here, so they fail if a constant or
 * the order of integration changes. The animator tests replace the shared clock and main queue
 * with hand-driven ones, and time passes only when a test advances the clock and then drains the
 * queue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/HighlightAnimator.h"
#include "motion/Motion.h"
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"

namespace lumetto {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The closed form written out, to tell which stiffness a step used.
double criticalValue(double value, double velocity, double target, double k, double dt) {
    // Works on the offset from the target. The term velocity + k * d makes the slope at dt = 0
    // equal the starting velocity, as the -k * d from the decay cancels out.
    double d = value - target;
    return target + std::exp(-k * dt) * (d + dt * (velocity + k * d));
}

TEST(Spring, StepsInClosedFormAndSnapsToRest) {
    Spring spring{0, 0, 100};
    spring.step(1.0 / 60);
    // With a stiffness of 24, k * dt is 0.4, so the value is 100 * (1 - 1.4 * exp(-0.4)) = 6.155
    // and the velocity is 100 * 24 * 0.4 * exp(-0.4) = 643.5.
    EXPECT_NEAR(spring.value, 6.155, 0.001);
    EXPECT_NEAR(spring.velocity, 643.5, 0.05);
    int steps = 1;
    // The cap keeps a spring that never rests from hanging the test. The exact comparisons
    // afterwards depend on the snap, since exponential decay alone only approaches 100.
    while (!spring.isAtRest() && steps < 1000) {
        spring.step(1.0 / 60);
        ++steps;
    }
    EXPECT_LT(steps, 1000);
    EXPECT_EQ(spring.value, 100);
    EXPECT_EQ(spring.velocity, 0);
    spring.step(1.0 / 60);
    EXPECT_EQ(spring.value, 100);
    EXPECT_EQ(spring.velocity, 0);
}

TEST(Spring, SnapNeedsBothCloseAndSlow) {
    // Close but fast: keeps moving.
    Spring fast{100.0005, 1.0, 100};
    // A step of a microsecond hardly changes the state, so the starting values decide. Both
    // springs are 0.0005 from the target and differ only in velocity, 1.0 against 0.001.
    fast.step(1e-6);
    EXPECT_NE(fast.velocity, 0);
    // Close and slow: snapped.
    Spring slow{100.0005, 0.001, 100};
    slow.step(1e-6);
    EXPECT_EQ(slow.value, 100);
    EXPECT_EQ(slow.velocity, 0);
}

TEST(Spring, IgnoresStepsThatAreNotForward) {
    // nan needs its own case because it fails every ordered comparison, so a guard written as dt
    // <= 0 would let it through.
    for (double dt : {0.0, -0.5, nan}) {
        Spring spring{0, 3, 10};
        spring.step(dt);
        EXPECT_EQ(spring.value, 0);
        EXPECT_EQ(spring.velocity, 3);
    }
    // An endless step lands at the target instead of computing infinity times zero.
    Spring spring{0, 3, 10};
    spring.step(inf);
    EXPECT_EQ(spring.value, 10);
    EXPECT_EQ(spring.velocity, 0);
}

TEST(DualRateSpring, OpensMoreSlowlyThanItCloses) {
    const double dt = 1.0 / 60;
    struct Case {
        double start, target, k;
    };
    // Among these targets only 1 steps with the lower stiffness of 19. The target 0.999 still gets
    // 24, so being close to 1 is not enough.
    for (auto c : {Case{0, 1, 19}, Case{1, 0, 24}, Case{0, 0.5, 24}, Case{0.2, 0.999, 24}}) {
        DualRateSpring spring{c.start, 0, c.target};
        spring.step(dt);
        EXPECT_DOUBLE_EQ(spring.value, criticalValue(c.start, 0, c.target, c.k, dt)) << c.target;
    }
    DualRateSpring resting{1, 0, 1};
    resting.step(dt);
    EXPECT_TRUE(resting.isAtRest());
}

TEST(ResponseSpring, IntegratesInSubStepsOfAt240th) {
    ResponseSpring spring{0, 0, 1, 0.4, 0.2};
    // Copied before the step, so that both springs start from the same state and manual can be
    // advanced by hand.
    ResponseSpring manual = spring;
    spring.step(0.01);
    // 0.01 s is two full sub-steps of 1/240 s and one of the rest.
    double omega = 2 * M_PI / manual.duration;
    // This equals 2 * (1 - bounce) * omega, so a bounce of 0 is critical damping and the 0.2 used
    // here gives a damping ratio of 0.8.
    double c = (1 - manual.bounce) * 4 * M_PI / manual.duration;
    double remaining = 0.01;
    int count = 0;
    while (remaining > 0) {
        double h = std::min(remaining, 1.0 / 240);
        // The velocity is updated first and the value then moves by the new velocity. Swapping
        // these two lines would give different results from the spring under test.
        manual.velocity += h * (-omega * omega * (manual.value - manual.target) - c * manual.velocity);
        manual.value += h * manual.velocity;
        remaining -= h;
        ++count;
    }
    EXPECT_EQ(count, 3);
    EXPECT_DOUBLE_EQ(spring.value, manual.value);
    EXPECT_DOUBLE_EQ(spring.velocity, manual.velocity);
}

TEST(ResponseSpring, SettlesOnTheTargetAndThenStaysStill) {
    ResponseSpring spring{0, 0, 10, 0.35, 0};
    // Runs for at most 10 s of simulated time. The loop tests for exact equality, so it ends early
    // only once the spring has snapped to its target.
    for (int i = 0; i < 600 && !(spring.value == 10 && spring.velocity == 0); ++i) spring.step(1.0 / 60);
    EXPECT_EQ(spring.value, 10);
    EXPECT_EQ(spring.velocity, 0);
    // Within the rest thresholds nothing moves.
    ResponseSpring near{10.0004, 0.004, 10, 0.35, 0};
    near.step(0.1);
    // A spring that starts inside the thresholds keeps its value and is not pulled on to 10.
    EXPECT_EQ(near.value, 10.0004);
}

TEST(ResponseSpring, DegenerateStepsAndPeriodsEndAtTheTarget) {
    ResponseSpring spring{0, 0, 5, 0.35, 0};
    spring.step(0);
    spring.step(nan);
    EXPECT_EQ(spring.value, 0);
    spring.step(inf);
    EXPECT_EQ(spring.value, 5);
    // The period is a divisor in the spring's constants, so zero has no usable motion and the step
    // goes straight to the target.
    ResponseSpring zeroPeriod{0, 0, 5, 0, 0};
    zeroPeriod.step(1.0 / 60);
    EXPECT_EQ(zeroPeriod.value, 5);
    EXPECT_EQ(zeroPeriod.velocity, 0);
}

TEST(CubicBezier, EaseOutValues) {
    // By hand: x(s) = 1.74 * s^2 * (1 - s) + s^3 reaches 0.5 near s = 0.626, where y(s) = 3 * s^2
    // - 2 * s^3 is about 0.685.
    EXPECT_NEAR(cubicBezierProgress(0.5, 0, 0, 0.58, 1), 0.6846, 0.0001);
    EXPECT_NEAR(cubicBezierProgress(0.25, 0, 0, 0.58, 1), 0.3781, 0.0001);
    EXPECT_EQ(cubicBezierProgress(0, 0, 0, 0.58, 1), 0);
    EXPECT_EQ(cubicBezierProgress(-1, 0, 0, 0.58, 1), 0);
    // nan counts as the start here, whereas the screen transition curves treat it as the end.
    EXPECT_EQ(cubicBezierProgress(nan, 0, 0, 0.58, 1), 0);
    EXPECT_EQ(cubicBezierProgress(1, 0, 0, 0.58, 1), 1);
    EXPECT_EQ(cubicBezierProgress(1.2, 0, 0, 0.58, 1), 1);
    // The linear curve is the identity.
    EXPECT_NEAR(cubicBezierProgress(0.3, 1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3), 0.3, 1e-9);
}

TEST(EasedTween, ValueRetargetAndJump) {
    EasedTween tween{0.15, 0, 0, 0.58, 1, 0, 0, EasedTween::finished};
    EXPECT_EQ(tween.value(), 0);
    tween.retarget(1, true);
    EXPECT_EQ(tween.from, 0);
    EXPECT_EQ(tween.elapsed, 0);
    EXPECT_EQ(tween.value(), 0);
    // Half of the 0.15 s duration is a progress of 0.5, which gives the same 0.6846 as the bare
    // curve. The tween reads no clock; its owner moves elapsed forward.
    tween.elapsed = 0.075;
    EXPECT_NEAR(tween.value(), 0.6846, 0.0001);
    // The same target keeps the running tween untouched.
    tween.retarget(1, true);
    // If the same target restarted the tween, a caller repeating it on every frame would never
    // reach the end.
    EXPECT_EQ(tween.elapsed, 0.075);
    EXPECT_EQ(tween.from, 0);
    // A new target starts from where the tween is now.
    double here = tween.value();
    tween.retarget(0.5, true);
    EXPECT_DOUBLE_EQ(tween.from, here);
    EXPECT_EQ(tween.elapsed, 0);
    tween.retarget(0, false);
    EXPECT_EQ(tween.value(), 0);
    EXPECT_FALSE(tween.isRunning());
    // At the full duration the value is the target itself, so this shows that the jump changed the
    // target too and not just the current value.
    tween.elapsed = 0.15;
    EXPECT_EQ(tween.value(), 0);
}

TEST(ScreenTransition, CrossFadeCurves) {
    struct Case {
        double t, in, out;
    };
    // The fade lasts 0.2 s. At t = 0.1 half of it remains, so in is 1 - 0.5^3 = 0.875 and out is
    // 0.5^6 = 0.015625. A finite negative time gives the start, but -inf and nan give the end,
    // with the incoming side fully opaque.
    const std::vector<Case> cases{
        {0.1, 0.875, 0.015625},
        {0.0, 0, 1},
        {-0.1, 0, 1},
        {0.2, 1, 0},
        {0.5, 1, 0},
        {inf, 1, 0},
        {-inf, 1, 0},
        {nan, 1, 0},
        {0.05, 1 - std::pow(0.75, 3), std::pow(0.75, 6)},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(transitionInAlpha(c.t), c.in, 1e-12) << c.t;
        EXPECT_NEAR(transitionOutAlpha(c.t), c.out, 1e-12) << c.t;
    }
    // With r as the remaining fraction, in is 1 - r^3 and out is r^6, so out has to equal (1 -
    // in)^2 at each sample.
    for (double t = 0.01; t < 0.2; t += 0.01) {
        double in = transitionInAlpha(t);
        EXPECT_NEAR(transitionOutAlpha(t), (1 - in) * (1 - in), 1e-12) << t;
    }
}

class HighlightAnimatorTest : public ::testing::Test {
protected:
    ManualClock clock;
    // Declared after clock because it is built from it, and members are initialised in declaration
    // order.
    ManualQueue queue{clock};
    bool reduce = false;

    void SetUp() override {
        Clock::setShared(&clock);
        MainQueue::setShared(&queue);
        setReduceMotionQuery([this] { return reduce; });
    }
    void TearDown() override {
        // The query captures this fixture and the shared pointers refer to its members, so all
        // three are cleared before the fixture is destroyed.
        setReduceMotionQuery(nullptr);
        MainQueue::setShared(nullptr);
        Clock::setShared(nullptr);
    }
    // Runs the 1/120 s timer for the given time; returns how many ticks ran.
    int runFor(double seconds) {
        int ticks = 0;
        // The small slack stops rounding in the summed ticks from adding a pass when the time is a
        // whole number of ticks.
        for (double t = 0; t < seconds - 1e-9; t += HighlightAnimator::tickInterval) {
            clock.advance(HighlightAnimator::tickInterval);
            ticks += queue.drain();
        }
        return ticks;
    }
};

TEST_F(HighlightAnimatorTest, AnimatesToSelectedOverADuration) {
    HighlightAnimator animator;
    int changes = 0;
    animator.onChange = [&] { ++changes; };
    animator.selected = true;
    animator.update(true);
    // The callback comes from update itself, before any tick has run.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(animator.isAnimating());
    EXPECT_EQ(animator.progress(), 0);

    clock.advance(0.075);
    queue.drain();
    // One jump of the clock runs a single tick, yet progress is already halfway along the curve:
    // it follows the elapsed time, not the number of ticks.
    EXPECT_NEAR(animator.progress(), 0.6846, 0.0001);
    EXPECT_EQ(changes, 2);

    runFor(0.1);
    EXPECT_EQ(animator.progress(), 1);
    EXPECT_FALSE(animator.isAnimating());
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_EQ(animator.highlightColor(), HighlightAnimator::fullFill);
}

TEST_F(HighlightAnimatorTest, TicksEvery120thOfASecondUntilDone) {
    HighlightAnimator animator;
    animator.hovered = true;
    animator.update(true);
    int ticks = runFor(0.5);
    // 0.15 s at 120 per second; the tick that sees the end is the last (one more when the summed ticks fall a
    // rounding error short of 0.15).
    EXPECT_GE(ticks, 18);
    EXPECT_LE(ticks, 19);
    // Hovering alone leads to 0.5, half of what selection leads to.
    EXPECT_EQ(animator.progress(), 0.5);
    auto half = animator.highlightColor();
    EXPECT_DOUBLE_EQ(half.red, 0.145);
    EXPECT_DOUBLE_EQ(half.blue, 0.145);
    EXPECT_EQ(half.alpha, 1);
}

TEST_F(HighlightAnimatorTest, SelectionWinsOverHover) {
    HighlightAnimator animator;
    int changes = 0;
    animator.onChange = [&] { ++changes; };
    animator.selected = true;
    animator.hovered = true;
    animator.update(false);
    EXPECT_EQ(animator.progress(), 1);
    EXPECT_EQ(changes, 1);

    animator.hovered = false;
    animator.update(true);
    // Selection had already set the target to 1, so dropping the hover changes nothing and neither
    // a callback nor a timer follows.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(animator.isAnimating());

    animator.hovered = true;
    animator.selected = false;
    animator.update(true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(animator.isAnimating());
    // Halfway through the way from 1 down to 0.5, progress is about 1 - 0.5 * 0.6846 = 0.66.
    runFor(0.075);
    EXPECT_GT(animator.progress(), 0.5);
    EXPECT_LT(animator.progress(), 1);
    runFor(0.085);
    EXPECT_EQ(animator.progress(), 0.5);
    EXPECT_FALSE(animator.isAnimating());
}

TEST_F(HighlightAnimatorTest, ReducedMotionJumpsWithOneCallbackAndNoTimer) {
    reduce = true;
    // The animator is handed the desktop's wish, as the interface's controls hand it theirs.
    HighlightAnimator animator{&reduceMotion};
    int changes = 0;
    animator.onChange = [&] { ++changes; };
    animator.selected = true;
    // An animated update is asked for, but the query handed to the constructor overrides it.
    animator.update(true);
    EXPECT_EQ(animator.progress(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(animator.isAnimating());
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(HighlightAnimatorTest, NonAnimatedUpdateStopsARunningTimer) {
    HighlightAnimator animator;
    animator.selected = true;
    animator.update(true);
    runFor(0.05);
    animator.selected = false;
    animator.update(false);
    EXPECT_EQ(animator.progress(), 0);
    EXPECT_FALSE(animator.isAnimating());
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(HighlightAnimatorTest, StopJumpsToTheEnd) {
    HighlightAnimator animator;
    int changes = 0;
    animator.onChange = [&] { ++changes; };
    animator.selected = true;
    animator.update(true);
    animator.stop();
    EXPECT_EQ(animator.progress(), 1);
    // One call comes from update and one from stop.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(HighlightAnimatorTest, TimeBeforeAnUpdateDoesNotCountTowardsIt) {
    HighlightAnimator animator;
    clock.advance(10);
    animator.selected = true;
    animator.update(true);
    // Time is counted from the update. Counted from construction, the 10 idle seconds would
    // already have finished the animation.
    EXPECT_EQ(animator.progress(), 0);
    EXPECT_EQ(animator.highlightColor(), HighlightAnimator::baseFill);
}

TEST_F(HighlightAnimatorTest, DestroyingItCancelsItsTimer) {
    {
        HighlightAnimator animator;
        animator.selected = true;
        animator.update(true);
        // Shows that a timer was really pending, so the zero after the scope can only come from
        // the destruction.
        EXPECT_EQ(queue.pendingCount(), 1u);
    }
    EXPECT_EQ(queue.pendingCount(), 0u);
    clock.advance(1);
    EXPECT_EQ(queue.drain(), 0);
}

}  // namespace
}  // namespace lumetto
