// What every control, page and the panel itself call to request an interface sound.
#pragma once

#include "platform/sound/SoundCue.h"

namespace lumetto {

class SoundPlaying {
public:
    virtual ~SoundPlaying() = default;
    // Returns at once; the request may be dropped (sounds off, no device, too soon after the same cue).
    virtual void play(SoundCue cue) = 0;

    // The program's sound service, silent until start-up installs one; tests may replace it. Main thread only.
    static SoundPlaying& shared();
    static void setShared(SoundPlaying* sounds);
};

// A shorthand for SoundPlaying::shared().play(cue).
inline void playSound(SoundCue cue) { SoundPlaying::shared().play(cue); }

}  // namespace lumetto
