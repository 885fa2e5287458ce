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

#include "games/arcade/CourtRun.h"
#include "platform/base/Geometry.h"

namespace lumetto {

class PongGame : public arcade::CourtRun<PongGame, 3> {
public:
    // What happened that a sound may answer; drained by the host, never saved.
    enum class Cue : std::uint8_t { wallBounce };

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
    // Held inputs written by the host; not saved.
    double moveDirection = 0;
    std::optional<double> pointerTarget;
    double opponentTarget = 48;
    double opponentReactionTimer = 0;
    std::vector<Cue> cues;

    explicit PongGame(std::uint64_t seed);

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
    friend CourtRun;
    void setUpRun();
    void setUpReady();
    // The long rally's banner ages only in play.
    void animate(double dt);
    void serve(double direction);
    void launch();
    void aim();
    void movePlayer(double dt);
    void moveOpponent(double dt);
    void paddleBounce(const Rect& paddle, double side);
};

}  // namespace lumetto
