/*
 * Keeps the program's sound service as a plain, non-owning pointer and answers with a do-nothing
 * service while that pointer is null.
 */
#include "platform/sound/SoundPlaying.h"

namespace lumetto {

namespace {

class SilentSounds final : public SoundPlaying {
public:
    void play(SoundCue) override {}
};

SoundPlaying* sharedSounds = nullptr;

}  // namespace

SoundPlaying& SoundPlaying::shared() {
    static SilentSounds silent;
    return sharedSounds ? *sharedSounds : silent;
}

void SoundPlaying::setShared(SoundPlaying* sounds) { sharedSounds = sounds; }

}  // namespace lumetto
