/*
 * Turns a cue into samples of a short tone that glides evenly between two frequencies under a
 * fading envelope. Both tables are indexed by the cue's enum value, so their rows must stay in the
 * same order as the enum.
 */
#include "platform/sound/SoundCue.h"

#include <cmath>
#include <numbers>

namespace lumetto {

namespace {

using Wave = SoundSweep::Wave;
constexpr std::array<SoundSweep, allSoundCues.size()> sweeps{{
    {Wave::square, 520, 390, 0.045, 0.10},
    {Wave::sine, 440, 740, 0.07, 0.12},
    {Wave::sine, 360, 540, 0.065, 0.09},
    {Wave::sine, 300, 920, 0.18, 0.12},
    {Wave::sine, 680, 230, 0.13, 0.09},
}};
constexpr std::array<std::string_view, allSoundCues.size()> names{"click", "select", "navigate", "panelOpen",
                                                                  "panelClose"};

}  // namespace

std::string_view toString(SoundCue cue) { return names[static_cast<std::size_t>(cue)]; }

const SoundSweep& sweepOf(SoundCue cue) { return sweeps[static_cast<std::size_t>(cue)]; }

std::vector<float> renderSoundCue(SoundCue cue, double sampleRate) {
    const SoundSweep& sweep = sweepOf(cue);
    // Halves round away from zero: the click's 1,984.5 frames become 1,985.
    const auto n = static_cast<std::size_t>(std::round(sweep.duration * sampleRate));
    std::vector<float> samples(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double p = static_cast<double>(i) / static_cast<double>(n);
        // The glide is linear: halfway through the first sweep, 520 to 390 gives 455 Hz.
        const double frequency = sweep.startFrequency + (sweep.endFrequency - sweep.startFrequency) * p;
        // The phase moves before the sample is taken.
        phase += 2 * std::numbers::pi * frequency / sampleRate;
        double s = std::sin(phase);
        if (sweep.wave == Wave::square) s = s < 0 ? -1 : 1;
        // Rises over the first 8% while the power curve falls towards 0. At p = 0.04 that is 0.5
        // times about 0.93; at p = 0 it is 0, so the tone starts from silence.
        const double envelope = std::min(p / 0.08, 1.0) * std::pow(1 - p, 1.8);
        samples[i] = static_cast<float>(sweep.amplitude * s * envelope);
    }
    return samples;
}

}  // namespace lumetto
