// The interface sounds' device: SDL's audio subsystem alone, one output at 44.1 kHz, mono, 32-bit float. The
// device is opened for a cue and closed again once it has been quiet for a moment, because an open device
// keeps SDL's audio thread (and the desktop's sound server) busy while the program is otherwise at rest.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/sound/SoundService.h"

namespace lumetto {

class SdlSoundOutput final : public SoundOutput {
public:
    // How long the device stays open after the last sample has played.
    static constexpr std::chrono::milliseconds idleClose{500};

    SdlSoundOutput();
    ~SdlSoundOutput() override;
    SdlSoundOutput(const SdlSoundOutput&) = delete;
    SdlSoundOutput& operator=(const SdlSoundOutput&) = delete;

    bool start() override;
    // Opens the device again when it was closed for quiet.
    void play(const std::vector<float>& samples) override;
    bool isOpen() const;

private:
    bool openLocked();
    void closeWhenQuiet();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool initialised_ = false;
    std::uint32_t device_ = 0;
    std::chrono::steady_clock::time_point checkAt_;
    bool stopping_ = false;
    // Started with the device's first opening.
    std::thread closer_;
};

}  // namespace lumetto
