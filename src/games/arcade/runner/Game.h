// The runner model: the buddy jumps over street obstacles scrolling in from the right.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "games/GameState.h"
#include "games/arcade/ArcadeConventions.h"
#include "games/arcade/runner/StreetWorld.h"
#include "platform/base/Geometry.h"

namespace lumetto {

class StreetSprites;

// The runner: the buddy jumps over street obstacles that scroll in from the right; one touch ends the run and
// the score is the time survived in tenths of a second. Coordinates in points, y up, ground at y = 0.
class Game {
public:
    using State = GameState;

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
    // A jump key let go: the jump rises no further.
    void releaseJump();
    // Back to the ready state with a fresh street.
    void reset();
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

}  // namespace lumetto
