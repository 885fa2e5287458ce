// Pong against a computer opponent that predicts where the ball will cross its paddle line. Court coordinates
// in points, origin bottom-left, y up; the player's paddle near the left edge, the opponent's near the right.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "games/arcade/ArcadeConventions.h"
#include "games/arcade/SplitMix64.h"
#include "platform/base/Geometry.h"

namespace lumetto {

class PongGame {
public:
    // What happened that a sound may answer; drained by the host, never saved.
    enum class Cue : std::uint8_t { wallBounce };

    static constexpr double physicsStep = arcade::physicsStep;
    GameState state = GameState::idle;
    std::int64_t score = 0;
    std::int64_t best = 0;
    bool didBeatBest = false;
    std::function<void(std::int64_t)> onNewBest;
    std::int64_t lives = 3;
    Size court{320, 96};
    double playerY = 48;
    double opponentY = 48;
    Point ballCenter{160, 48};
    Point ballVelocity;
    double ballSize = 8;
    double serveTimer = 0;
    // −1 serves towards the player, +1 towards the opponent.
    double serveDirection = -1;
    std::int64_t rally = 0;
    std::optional<double> longRallyAge;
    double time = 0;
    std::optional<double> phaseBannerAge;
    // Held inputs written by the host; not saved.
    double moveDirection = 0;
    std::optional<double> pointerTarget;
    double buddySquash = 0;
    double buddySquint = 0;
    std::optional<double> buddyHop;
    double blink = 0;
    double opponentTarget = 48;
    double opponentReactionTimer = 0;
    double accumulatedTime = 0;
    SplitMix64 rng;
    std::vector<Cue> cues;

    explicit PongGame(std::uint64_t seed);

    void newGame();
    void resetToReady();
    void pause();
    void resume();
    void advance(double dt);
    void step(double dt);

    // The phase index L = score / 5, never below 0.
    std::int64_t phase() const { return score > 0 ? score / 5 : 0; }
    static double ballSpeed(std::int64_t phase);
    static double ballSizeFor(std::int64_t phase);
    static double opponentSpeed(std::int64_t phase);
    static double aimingError(std::int64_t phase);
    static double reactionDelay(std::int64_t phase);
    static double serveAngleSpread(std::int64_t phase);
    static double playerPaddleHeight(std::int64_t phase);

    Rect playerPaddleRect() const;
    Rect opponentPaddleRect() const;
    Rect ballRect() const;

    bool showsRallyBanner() const { return longRallyAge.has_value() && state != GameState::idle; }
    bool showsServeHint() const { return serveTimer > 0 && score > 24; }
    // The centre y at which the ball, moving right, reaches the opponent's paddle face, the walls folding its
    // path back into the court; the court's middle when there is no room to fold into.
    double predictedCrossingY() const;

    std::vector<Cue> drainCues();

    bool isRestorable() const;
    bool isPlausible() const;

    nlohmann::ordered_json toJson() const;
    std::string encode() const;
    static PongGame fromJson(const nlohmann::json& object);
    static PongGame decode(std::string_view payload);

private:
    void serve(double direction);
    void launch();
    void aim();
    void movePlayer(double dt);
    void moveOpponent(double dt);
    void paddleBounce(const Rect& paddle, double side);
};

}  // namespace lumetto
