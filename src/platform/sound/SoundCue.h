// The interface sounds: five short frequency sweeps, rendered anew for every request into mono float samples.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lumetto {

enum class SoundCue : std::uint8_t { click, select, navigate, panelOpen, panelClose };
inline constexpr std::array<SoundCue, 5> allSoundCues{SoundCue::click, SoundCue::select, SoundCue::navigate,
                                                      SoundCue::panelOpen, SoundCue::panelClose};
std::string_view toString(SoundCue cue);

struct SoundSweep {
    enum class Wave : std::uint8_t { sine, square };
    Wave wave;
    double startFrequency;  // Hz
    double endFrequency;    // Hz
    double duration;        // seconds
    double amplitude;
};

inline constexpr double soundSampleRate = 44'100;

const SoundSweep& sweepOf(SoundCue cue);
// One sample per frame: the sweep under a linear attack over its first 8 % and a power decay to 0 at its end.
std::vector<float> renderSoundCue(SoundCue cue, double sampleRate = soundSampleRate);

}  // namespace lumetto
