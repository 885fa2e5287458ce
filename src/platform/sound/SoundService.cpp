/*
 * A request is gated and time-stamped on the caller's thread, then handed to the executor, where
 * perform drops late or repeated ones, opens the device when first needed and plays the rendered
 * cue. The throttle times and the started flag need no lock because the executor runs its tasks in
 * order.
 */
#include "platform/sound/SoundService.h"

#include "platform/base/Clock.h"
#include "platform/net/Worker.h"

namespace lumetto {

SoundService::SoundService(std::unique_ptr<SoundOutput> output, std::function<bool()> enabled,
                           std::function<double()> uptime, Executor executor)
    : output_(std::move(output)), enabled_(std::move(enabled)), uptime_(std::move(uptime)) {
    if (!uptime_) uptime_ = [] { return SystemClock().monotonicNow(); };
    if (executor) {
        executor_ = std::move(executor);
    } else {
        worker_ = std::make_unique<net::Worker>();
        executor_ = [worker = worker_.get()](Task task) { worker->post(std::move(task)); };
    }
}

SoundService::~SoundService() { worker_.reset(); }

void SoundService::play(SoundCue cue) {
    if (!output_ || (enabled_ && !enabled_())) return;
    const double requestedAt = uptime_();
    executor_([this, cue, requestedAt] { perform(cue, requestedAt); });
}

bool SoundService::isStale(double requestedAt) const { return uptime_() - requestedAt >= staleAfter; }

void SoundService::perform(SoundCue cue, double requestedAt) {
    if (isStale(requestedAt)) return;
    const double now = uptime_();
    auto& last = lastPlayed_[static_cast<std::size_t>(cue)];
    // After a click played at 10.000 s, one at 10.020 s is dropped and leaves the stamp alone, so
    // one at 10.030 s plays.
    if (last && now - *last < repeatInterval) return;
    last = now;
    if (!started_) started_ = output_->start();
    // Opening a device can take long enough to make the request stale.
    if (!started_ || isStale(requestedAt)) return;
    output_->play(renderSoundCue(cue));
}

}  // namespace lumetto
