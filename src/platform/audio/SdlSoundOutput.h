// The interface sounds' device: SDL's audio subsystem alone, one output at 44.1 kHz, mono, 32-bit float.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/sound/SoundService.h"

namespace lumetto {

class SdlSoundOutput final : public SoundOutput {
public:
    SdlSoundOutput() = default;
    ~SdlSoundOutput() override;
    SdlSoundOutput(const SdlSoundOutput&) = delete;
    SdlSoundOutput& operator=(const SdlSoundOutput&) = delete;

    bool start() override;
    void play(const std::vector<float>& samples) override;

private:
    bool initialised_ = false;
    std::uint32_t device_ = 0;
};

}  // namespace lumetto
