// The arcade conventions shared by the six real-time games: fixed physics steps, curves, the buddy's idle
// motion, flashes, banners and the end of a run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "games/GameState.h"

namespace lumetto {

namespace arcade {

inline constexpr std::int64_t stepsPerSecond = 240;
inline constexpr double physicsStep = 1.0 / stepsPerSecond;
// A longer frame (a stall, a sleep) is cut to this much simulation.
inline constexpr double maximumFrameTime = 0.1;
// Lets a frame of exactly n steps run n steps despite rounding in the accumulator.
inline constexpr double stepTolerance = 1e-9;
inline constexpr double blinkPeriod = 3.2;
// The eyes are shut for the last 0.2 s of each blink cycle.
inline constexpr double blinkShutAt = 3.0;
// Seconds until the eyes next shut or open, a hair past the moment so that the tick then sees the change.
inline double untilBlinkChange(double blink) {
    return (blink <= blinkShutAt ? blinkShutAt : blinkPeriod) - blink + 1e-3;
}

// Only a positive, finite frame time moves anything.
inline bool isUsableFrameTime(double dt) { return dt > 0 && std::isfinite(dt); }

// Adds the clamped frame time to the accumulator and runs fixed steps while it holds one and the game still
// runs; a step that ends the game stops the loop and the rest stays in the accumulator.
template <class IsRunning, class Step>
void runFixedSteps(double& accumulatedTime, double dt, IsRunning isRunning, Step step) {
    if (!isUsableFrameTime(dt) || !isRunning()) return;
    accumulatedTime += std::min(dt, maximumFrameTime);
    while (accumulatedTime + stepTolerance >= physicsStep && isRunning()) {
        accumulatedTime -= physicsStep;
        step(physicsStep);
    }
}

// base + a·min(L, K) + b·max(L − K, 0): a steeper slope up to the knee K, a gentler one after it. The caller
// clamps the result to its cap.
inline double progressCurve(double level, double base, double slopeBeforeKnee, double knee, double slopeAfterKnee) {
    return base + slopeBeforeKnee * std::min(level, knee) + slopeAfterKnee * std::max(level - knee, 0.0);
}

// Below this the squash is under a fiftieth of a pixel at scale 2, so it lands on 0 and the picture can rest.
inline constexpr double settledSquash = 5e-4;

// Flash records (anything with an `age` in seconds) age by dt; those reaching 0.12 s go, the rest keep order.
template <class Flash>
void ageFlashes(std::vector<Flash>& flashes, double dt) {
    for (Flash& f : flashes) f.age += dt;
    std::erase_if(flashes, [](const Flash& f) { return f.age >= 0.12; });
}

inline constexpr double phaseBannerDuration = 1.4;

// Fades in over 0.15 s and out over the last 0.45 s of the banner's 1.4 s.
inline double phaseBannerOpacity(double age) {
    auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return std::min(clamp01((phaseBannerDuration - age) / 0.45), clamp01(age / 0.15));
}

// Seconds until a banner of that age next changes by itself: 0 while it fades in or out, a hair past the start
// of its fade while it holds, infinity when none shows.
inline double phaseBannerRestFor(std::optional<double> age) {
    if (!age || !(*age < phaseBannerDuration)) return std::numeric_limits<double>::infinity();
    const double holdEnd = phaseBannerDuration - 0.45;
    return *age >= 0.15 && *age < holdEnd ? holdEnd - *age + 1e-3 : 0.0;
}

// The banner's age while it shows; none before it comes and once it has gone.
inline std::optional<double> shownBannerAge(std::optional<double> age) {
    return age && *age < phaseBannerDuration ? age : std::nullopt;
}

}  // namespace arcade

namespace arcade {

// The end of a run, the same in every arcade model: over, the best kept, and onNewBest told once when the
// score beat the previous best (a tie does not).
inline void endRun(GameState& state, std::int64_t score, std::int64_t& best, bool& didBeatBest,
                   const std::function<void(std::int64_t)>& onNewBest) {
    state = GameState::dead;
    const std::int64_t previous = best;
    best = std::max(score, previous);
    didBeatBest = score > previous;
    if (didBeatBest && onNewBest) onNewBest(best);
}

}  // namespace arcade

}  // namespace lumetto
