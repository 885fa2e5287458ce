// Stands in as the program's sound service while alive and keeps every cue requested, in order.
#pragma once

#include <vector>

#include "platform/sound/SoundPlaying.h"

namespace lumetto::testing {

struct RecordedSounds final : SoundPlaying {
    std::vector<SoundCue> cues;
    RecordedSounds() { SoundPlaying::setShared(this); }
    ~RecordedSounds() override { SoundPlaying::setShared(nullptr); }
    RecordedSounds(const RecordedSounds&) = delete;
    RecordedSounds& operator=(const RecordedSounds&) = delete;
    void play(SoundCue cue) override { cues.push_back(cue); }
    // The cues since the last call.
    std::vector<SoundCue> take() { return std::exchange(cues, {}); }
};

}  // namespace lumetto::testing
