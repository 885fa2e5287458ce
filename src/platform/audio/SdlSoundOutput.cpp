#include "platform/audio/SdlSoundOutput.h"

#include <SDL.h>

namespace lumetto {

SdlSoundOutput::~SdlSoundOutput() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSoundOutput::start() {
    if (!initialised_) {
        // The audio subsystem pulls in SDL's events, which would otherwise take SIGINT and SIGTERM from the
        // program's own shut-down.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        initialised_ = true;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 44'100;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    // About 12 ms: short enough that a click follows its key press closely.
    wanted.samples = 512;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts when the device wants another format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlSoundOutput::play(const std::vector<float>& samples) {
    if (device_ == 0 || samples.empty()) return;
    // A device that went away just stays silent: the sounds are a nicety, not worth a log line each.
    (void)SDL_QueueAudio(device_, samples.data(), static_cast<std::uint32_t>(samples.size() * sizeof(float)));
}

}  // namespace lumetto
