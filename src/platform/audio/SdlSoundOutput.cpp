#include "platform/audio/SdlSoundOutput.h"

#include <SDL.h>

#include "platform/base/SharedLibrary.h"

namespace lumetto {

namespace {

constexpr int sampleRate = 44'100;

// SDL and the sound libraries it pulls in are opened at the first cue: a program that never sounds, or has not
// yet, holds none of them.
struct Sdl {
    decltype(&SDL_SetHint) setHint = nullptr;
    decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
    decltype(&SDL_OpenAudioDevice) openAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice = nullptr;
    decltype(&SDL_QueueAudio) queueAudio = nullptr;
    decltype(&SDL_GetQueuedAudioSize) getQueuedAudioSize = nullptr;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice = nullptr;

    // Null when the library cannot be opened: the cues stay silent then.
    static const Sdl* shared() {
        static const Sdl library = [] {
            Sdl loaded;
            const SharedLibrary module("libSDL2-2.0.so.0");
            if (!module.isOpen()) return loaded;
            const auto find = [&module](auto& function, const char* name) { return module.find(function, name); };
            const bool complete = find(loaded.setHint, "SDL_SetHint") &&
                                  find(loaded.initSubSystem, "SDL_InitSubSystem") &&
                                  find(loaded.quitSubSystem, "SDL_QuitSubSystem") &&
                                  find(loaded.openAudioDevice, "SDL_OpenAudioDevice") &&
                                  find(loaded.pauseAudioDevice, "SDL_PauseAudioDevice") &&
                                  find(loaded.queueAudio, "SDL_QueueAudio") &&
                                  find(loaded.getQueuedAudioSize, "SDL_GetQueuedAudioSize") &&
                                  find(loaded.closeAudioDevice, "SDL_CloseAudioDevice");
            return complete ? loaded : Sdl{};
        }();
        return library.setHint ? &library : nullptr;
    }
};

std::chrono::steady_clock::duration queuedDuration(const Sdl& sdl, std::uint32_t device) {
    const double seconds = sdl.getQueuedAudioSize(device) / static_cast<double>(sizeof(float)) / sampleRate;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

SdlSoundOutput::SdlSoundOutput() = default;

SdlSoundOutput::~SdlSoundOutput() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (closer_.joinable()) closer_.join();
    if (!initialised_) return;
    const Sdl& sdl = *Sdl::shared();
    if (device_ != 0) sdl.closeAudioDevice(device_);
    sdl.quitSubSystem(SDL_INIT_AUDIO);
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
    const Sdl* sdl = Sdl::shared();
    if (!sdl) return false;
    if (!initialised_) {
        // The audio subsystem pulls in SDL's events, which would otherwise take SIGINT and SIGTERM from the
        // program's own shut-down.
        sdl->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (sdl->initSubSystem(SDL_INIT_AUDIO) != 0) return false;
        initialised_ = true;
        closer_ = std::thread([this] { closeWhenQuiet(); });
    }
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    // About 12 ms: short enough that a click follows its key press closely.
    wanted.samples = 512;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts when the device wants another format.
    device_ = sdl->openAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) return false;
    sdl->pauseAudioDevice(device_, 0);
    checkAt_ = std::chrono::steady_clock::now() + idleClose;
    wake_.notify_all();
    return true;
}

void SdlSoundOutput::play(const std::vector<float>& samples) {
    std::lock_guard lock(mutex_);
    if (samples.empty() || !openLocked()) return;
    // A device that went away just stays silent: the sounds are a nicety, not worth a log line each.
    const Sdl& sdl = *Sdl::shared();
    (void)sdl.queueAudio(device_, samples.data(), static_cast<std::uint32_t>(samples.size() * sizeof(float)));
    checkAt_ = std::chrono::steady_clock::now() + queuedDuration(sdl, device_) + idleClose;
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
        const Sdl& sdl = *Sdl::shared();
        if (sdl.getQueuedAudioSize(device_) == 0) {
            sdl.closeAudioDevice(device_);
            device_ = 0;
        } else {
            checkAt_ = now + queuedDuration(sdl, device_) + idleClose;
        }
    }
}

}  // namespace lumetto
