// The arcade conventions shared by the six real-time games, and the runner model `Game` that owns their
// state type.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "games/arcade/StreetWorld.h"
#include "platform/base/Geometry.h"

namespace lumetto {

class StreetSprites;

namespace arcade {

inline constexpr double physicsStep = 1.0 / 240.0;
// A longer frame (a stall, a sleep) is cut to this much simulation.
inline constexpr double maximumFrameTime = 0.1;
// Lets a frame of exactly n steps run n steps despite rounding in the accumulator.
inline constexpr double stepTolerance = 1e-9;
inline constexpr double blinkPeriod = 3.2;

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

// The buddy values every model but the runner moves in each frame, in any state: the squash decays, the squint
// runs down, and a hop ends after 0.36 s.
inline void advanceBuddy(double& buddySquash, double& buddySquint, std::optional<double>& buddyHop, double dt) {
    buddySquash *= std::pow(0.85, 60 * dt);
    buddySquint = std::max(buddySquint - dt, 0.0);
    if (buddyHop) {
        const double h = *buddyHop + dt;
        if (h < 0.36) {
            buddyHop = h;
        } else {
            buddyHop.reset();
        }
    }
}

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

}  // namespace arcade

// The runner: the buddy jumps over street obstacles that scroll in from the right; one touch ends the run and
// the score is the time survived in tenths of a second. Coordinates in points, y up, ground at y = 0.
class Game {
public:
    // The state of every arcade model, saved as its raw string.
    enum class State : std::uint8_t { idle, running, paused, dead };

    // Stored fields in declaration order; the snapshot keys follow it.
    State state = State::idle;
    double runnerY = 0;
    double velocity = 0;
    std::vector<Obstacle> obstacles;
    Difficulty difficulty = Difficulty::medium;
    double speed = 0;
    std::int64_t score = 0;
    std::int64_t best = 0;
    bool didBeatBest = false;
    std::function<void(std::int64_t)> onNewBest;
    double time = 0;
    double spawnTimer = 0;
    double squash = 0;
    double blink = 0;
    static constexpr double gravity = -1400;
    static constexpr double jumpVelocity = 260;
    static constexpr double jumpLift = 1050;
    static constexpr double liftTaperStart = 0.14;
    static constexpr double maximumHoldTime = 0.24;
    static constexpr double jumpBufferTime = 0.1;
    static constexpr double physicsStep = arcade::physicsStep;
    double accumulatedTime = 0;
    double heldTime = 0;
    double bufferedJump = 0;
    bool jumpHeld = false;
    bool canExtendJump = false;
    static constexpr double runnerSize = 18;
    std::vector<double> gapVariations;
    std::vector<Obstacle::Kind> obstacleQueue;
    std::optional<Obstacle::Kind> lastObstacleKind;

    // Not saved. Where the draws come from: the system source unless a test sets a seeded one.
    std::function<std::uint64_t()> randomWord;
    // Not saved. The sprites that collisions test against; null means the shared table.
    const StreetSprites* sprites = nullptr;

    explicit Game(Difficulty difficulty = Difficulty::medium);

    void newGame();
    void pressJump();
    void pause();
    void resume();
    // dt in seconds; playfieldWidth is the court width W, runnerX the runner's left edge X.
    void advance(double dt, double playfieldWidth, double runnerX);
    // One fixed step of the simulation; advance runs it while the game is running.
    void step(double dt, double playfieldWidth, double runnerX);

    // The runner's own checks of a decoded snapshot's timers.
    bool isRestorable() const;
    // The saves' check that every value is one the game can run with.
    bool isPlausible() const;

    // The part of the runner that collides: (X + 3, runnerY + 1, 12, 16).
    Rect hitBox(double runnerX) const;
    // Whether the hit box touches an obstacle's solid pixels (a rolling ball as a circle); rectangles that
    // only share an edge do not collide.
    bool collides(const Rect& hitBox) const;

    nlohmann::ordered_json toJson() const;
    std::string encode() const;
    // Throws SnapshotDecodeError (or the parser's error for malformed text); tests nothing but types.
    static Game fromJson(const nlohmann::json& object);
    static Game decode(std::string_view payload);

private:
    double drawRealInRange(double lo, double hi);
    void spawnObstacle(double playfieldWidth);
    void endRun();
};

std::string_view toString(Game::State state);
std::optional<Game::State> gameStateFromString(std::string_view raw);

namespace arcade {

// The end of a run, the same in every arcade model: over, the best kept, and onNewBest told once when the
// score beat the previous best (a tie does not).
inline void endRun(Game::State& state, std::int64_t score, std::int64_t& best, bool& didBeatBest,
                   const std::function<void(std::int64_t)>& onNewBest) {
    state = Game::State::dead;
    const std::int64_t previous = best;
    best = std::max(score, previous);
    didBeatBest = score > previous;
    if (didBeatBest && onNewBest) onNewBest(best);
}

}  // namespace arcade

}  // namespace lumetto
