/*
 * Eases a highlight between 0 at rest, 0.5 when hovered and 1 when selected. The owner sets the
 * flags and calls update, which retargets the tween; a tick on the main queue then reschedules
 * itself and calls onChange until the tween has run out.
 */
#include "motion/HighlightAnimator.h"

#include <utility>

#include "platform/base/Clock.h"

namespace lumetto {

HighlightAnimator::HighlightAnimator(std::function<bool()> reducesMotion)
    : reducesMotion(std::move(reducesMotion)), lastTime_(Clock::shared().monotonicNow()) {}

HighlightAnimator::~HighlightAnimator() { stopTimer(); }

void HighlightAnimator::advanceClock() {
    double now = Clock::shared().monotonicNow();
    // A finished tween or a clock that has not advanced adds nothing.
    if (tween_.elapsed < tween_.duration && now - lastTime_ > 0) tween_.elapsed += now - lastTime_;
    lastTime_ = now;
}

void HighlightAnimator::update(bool animated) {
    double target = selected ? 1.0 : hovered ? 0.5 : 0.0;
    if (target == tween_.to) return;
    // Counts the time since the last tick first, so the tween is retargeted from where it stands
    // now.
    advanceClock();
    if (animated && !(reducesMotion && reducesMotion())) {
        tween_.retarget(target, true);
        startTimer();
    } else {
        tween_.retarget(target, false);
        stopTimer();
    }
    if (onChange) onChange();
}

void HighlightAnimator::stop() {
    tween_.elapsed = EasedTween::finished;
    stopTimer();
    if (onChange) onChange();
}

void HighlightAnimator::startTimer() {
    if (timer_) return;
    queue_ = &MainQueue::shared();
    scheduleTick();
}

void HighlightAnimator::scheduleTick() {
    // The destructor cancels the pending tick, so the task never outlives the animator.
    timer_ = queue_->postAfter(tickInterval, [this] { tick(); });
}

void HighlightAnimator::stopTimer() {
    if (!timer_) return;
    queue_->cancel(*timer_);
    timer_.reset();
}

void HighlightAnimator::tick() {
    // The id of a task that has run is spent; clearing it keeps stopTimer from cancelling it.
    timer_.reset();
    advanceClock();
    if (tween_.isRunning()) scheduleTick();
    if (onChange) onChange();
}

}  // namespace lumetto
