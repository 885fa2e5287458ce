#include "platform/audio/SdlSoundOutput.h"

#include <SDL.h>

namespace lumetto {

namespace {

constexpr int sampleRate = 44'100;

std::chrono::steady_clock::duration queuedDuration(std::uint32_t device) {
    const double seconds = SDL_GetQueuedAudioSize(device) / static_cast<double>(sizeof(float)) / sampleRate;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

SdlSoundOutput::SdlSoundOutput() : closer_([this] { closeWhenQuiet(); }) {}

SdlSoundOutput::~SdlSoundOutput() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    closer_.join();
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSoundOutput::start() {
    std::lock_guard lock(mutex_);
    return openLocked();
}

bool SdlSoundOutput::isOpen() const {
    std::lock_guard lock(mutex_);
    return device_ != 0;
}

bool SdlSoundOutput::openLocked() {
    if (device_ != 0) return true;
    if (!initialised_) {
        // The audio subsystem pulls in SDL's events, which would otherwise take SIGINT and SIGTERM from the
        // program's own shut-down.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        initialised_ = true;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    // About 12 ms: short enough that a click follows its key press closely.
    wanted.samples = 512;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts when the device wants another format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) return false;
    SDL_PauseAudioDevice(device_, 0);
    checkAt_ = std::chrono::steady_clock::now() + idleClose;
    wake_.notify_all();
    return true;
}

void SdlSoundOutput::play(const std::vector<float>& samples) {
    std::lock_guard lock(mutex_);
    if (samples.empty() || !openLocked()) return;
    // A device that went away just stays silent: the sounds are a nicety, not worth a log line each.
    (void)SDL_QueueAudio(device_, samples.data(), static_cast<std::uint32_t>(samples.size() * sizeof(float)));
    checkAt_ = std::chrono::steady_clock::now() + queuedDuration(device_) + idleClose;
    wake_.notify_all();
}

void SdlSoundOutput::closeWhenQuiet() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (device_ == 0) {
            wake_.wait(lock);
            continue;
        }
        wake_.wait_until(lock, checkAt_);
        if (stopping_ || device_ == 0) continue;
        const auto now = std::chrono::steady_clock::now();
        if (now < checkAt_) continue;
        if (SDL_GetQueuedAudioSize(device_) == 0) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        } else {
            checkAt_ = now + queuedDuration(device_) + idleClose;
        }
    }
}

}  // namespace lumetto
