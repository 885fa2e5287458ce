// The sound service: requests gated by the user's setting, rendered and played on one serial audio queue,
// with stale requests dropped and each cue throttled, so the main thread never waits for the audio system.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/sound/SoundPlaying.h"

namespace lumetto {

namespace net {
class Worker;
}

// An audio device for mono float samples at soundSampleRate. Only the audio queue touches it.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Opens and starts the device; false leaves it silent, and the next request tries again.
    virtual bool start() = 0;
    // Plays the samples after whatever is still playing.
    virtual void play(const std::vector<float>& samples) = 0;
};

class SoundService final : public SoundPlaying {
public:
    using Task = std::function<void()>;
    using Executor = std::function<void(Task)>;
    // A request that waited this long on the queue is dropped: a burst after a stall plays only fresh cues.
    static constexpr double staleAfter = 0.25;
    // The same cue never plays twice within this interval.
    static constexpr double repeatInterval = 0.025;

    // `output` null: silent, and no queue work happens. `enabled` is read on the caller's thread at each
    // request. `uptime` (monotonic seconds) is read on both threads; empty means the steady clock.
    // `executor` runs the audio work in order; empty means a serial thread of the service's own.
    SoundService(std::unique_ptr<SoundOutput> output, std::function<bool()> enabled,
                 std::function<double()> uptime = {}, Executor executor = {});
    ~SoundService() override;
    SoundService(const SoundService&) = delete;
    SoundService& operator=(const SoundService&) = delete;

    void play(SoundCue cue) override;

private:
    void perform(SoundCue cue, double requestedAt);
    bool isStale(double requestedAt) const;

    std::unique_ptr<SoundOutput> output_;
    std::function<bool()> enabled_;
    std::function<double()> uptime_;
    // Touched only on the audio queue.
    std::array<std::optional<double>, allSoundCues.size()> lastPlayed_{};
    bool started_ = false;
    // Declared last: it is joined before the output it plays on goes away.
    std::unique_ptr<net::Worker> worker_;
    Executor executor_;
};

}  // namespace lumetto
