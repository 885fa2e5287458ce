/*
 * Simulates pong in steps: paddles move first, then either the serve timer runs or the ball flies,
 * bounces and may end the point. serve parks the ball in the middle, launch sends it off when the
 * timer runs out, and a point won or lost leads back to serve until no lives are left. Difficulty
 * follows phase(), which is derived from the score. The opponent steers towards opponentTarget,
 * which aim sets from a predicted crossing plus a random error.
 */
#include "games/arcade/pong/PongGame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "games/arcade/Court.h"

namespace lumetto {

namespace {

// The pong curves share one knee at phase 15.
double curve(std::int64_t phase, double base, double before, double after) {
    return arcade::progressCurve(static_cast<double>(phase), base, before, 15, after);
}

}  // namespace

PongGame::PongGame(std::uint64_t seed) : CourtRun(seed) {}

double PongGame::ballSpeed(std::int64_t L) { return std::min(curve(L, 170, 15, 6), 700.0); }
double PongGame::ballSizeFor(std::int64_t L) { return std::max(curve(L, 8, -0.3, -0.1), 3.0); }
double PongGame::opponentSpeed(std::int64_t L) { return std::min(curve(L, 95, 15, 5), 560.0); }
double PongGame::aimingError(std::int64_t L) { return std::max(curve(L, 16, -1.1, -0.05), 1.0); }
double PongGame::reactionDelay(std::int64_t L) { return std::max(curve(L, 0.3, -0.02, -0.002), 0.02); }
double PongGame::serveAngleSpread(std::int64_t L) { return std::min(curve(L, 0.5, 0.015, 0.01), 0.9); }
double PongGame::playerPaddleHeight(std::int64_t L) {
    // Full height up to phase 15, then half a point less per phase: 20 at phase 23, and the floor
    // of 16 from phase 31 on.
    return std::max(24 - 0.5 * static_cast<double>(std::max<std::int64_t>(L - 15, 0)), 16.0);
}

Rect PongGame::playerPaddleRect() const {
    const double h = playerPaddleHeight(phase());
    return Rect(30, playerY - h / 2, 5, h);
}

Rect PongGame::opponentPaddleRect() const { return Rect(court.width - 35, opponentY - 12, 5, 24); }

Rect PongGame::ballRect() const {
    return Rect(ballCenter.x - ballSize / 2, ballCenter.y - ballSize / 2, ballSize, ballSize);
}

void PongGame::setUpRun() {
    rally = 0;
    // Paddles are centred before serve, which leaves their positions alone.
    playerY = opponentY = opponentTarget = court.height / 2;
    opponentReactionTimer = 0;
    serve(-1);
}

void PongGame::setUpReady() {
    serveTimer = 0;
    ballVelocity = Point{0, 0};
}

void PongGame::serve(double direction) {
    serveDirection = direction;
    serveTimer = 0.7;
    rally = 0;
    longRallyAge.reset();
    // The size is fixed here for the whole rally. It depends on phase(), so the score must be up
    // to date before serve is called.
    ballSize = ballSizeFor(phase());
    ballCenter = Point{court.width / 2, court.height / 2};
    ballVelocity = Point{0, 0};
    opponentTarget = court.height / 2;
    opponentReactionTimer = 0;
}

void PongGame::launch() {
    const double a = serveAngleSpread(phase());
    const double theta = rng.nextReal(-a, a);
    const double v = ballSpeed(phase());
    // Cosine and sine split the speed, so the angle changes the direction but not how fast the
    // ball is.
    ballVelocity = Point{serveDirection * v * std::cos(theta), v * std::sin(theta)};
    // A serve to the right is aimed at without any reaction delay. The angle is drawn before the
    // aiming error, and swapping them would change what a given seed plays.
    if (serveDirection > 0) aim();
}

double PongGame::predictedCrossingY() const {
    const double r = ballSize / 2;
    // Time until the ball's right edge meets the paddle face. It divides by the horizontal speed,
    // so the ball must be moving right, which aim checks first.
    const double t = ((court.width - 35) - r - ballCenter.x) / ballVelocity.x;
    const double bottom = (ballCenter.y - r) + ballVelocity.y * t;
    const double span = court.height - ballSize;
    // A ball as tall as the court, or a path too long to fold, has no crossing to predict.
    if (!(span > 0) || !std::isfinite(bottom)) return court.height / 2;
    // Unfolds the wall bounces: the ball's lower edge repeats every two spans. With height 96 and
    // size 8 the span is 88; a lower edge at 100 folds to 176 - 100 = 76, a centre of 80. One at
    // -10 becomes 166, then 10, a centre of 14.
    double m = std::fmod(bottom, 2 * span);
    if (m < 0) m += 2 * span;
    if (m > span) m = 2 * span - m;
    return r + m;
}

void PongGame::aim() {
    if (!(ballVelocity.x > 0)) return;
    const double predicted = predictedCrossingY();
    const double u1 = rng.nextReal(-1, 1);
    const double u2 = rng.nextReal(-1, 1);
    // Adding two uniform draws makes small misses likelier than large ones, up to twice
    // aimingError either way.
    opponentTarget = predicted + aimingError(phase()) * (u1 + u2);
}

void PongGame::movePlayer(double dt) {
    double y = playerY;
    if (moveDirection != 0) {
        // Keys beat the pointer and drop its target, or the paddle would jump back to it once the
        // key is released.
        pointerTarget.reset();
        y = playerY + moveDirection * 170 * dt;
    } else if (pointerTarget) {
        y = *pointerTarget;
    }
    const double h = playerPaddleHeight(phase());
    // Clamped even without input, because the paddle height and the court can change between
    // steps.
    playerY = std::min(std::max(y, h / 2), court.height - h / 2);
}

void PongGame::moveOpponent(double dt) {
    if (opponentReactionTimer > 0) {
        opponentReactionTimer -= dt;
        if (opponentReactionTimer <= 0) {
            opponentReactionTimer = 0;
            // aim does nothing if the ball has turned back in the meantime.
            aim();
        }
    }
    double speed = opponentSpeed(phase());
    // While the ball is not coming its way the opponent drifts to the middle at half speed. The
    // exact comparison works because step sets a finished serveTimer to 0.
    if (!(ballVelocity.x > 0 && serveTimer == 0)) {
        opponentTarget = court.height / 2;
        speed /= 2;
    }
    const double delta = opponentTarget - opponentY;
    const double reach = speed * dt;
    // Takes the whole remaining distance when it is within reach, so the paddle stops on the
    // target instead of swinging around it.
    opponentY += std::abs(delta) <= reach ? delta : std::copysign(reach, delta);
    opponentY = std::min(std::max(opponentY, 12.0), court.height - 12);
}

void PongGame::paddleBounce(const Rect& paddle, double side) {
    rally += 1;
    // Equality starts the banner once; later hits must not restart its age.
    if (rally == 15) longRallyAge = 0.0;
    const double r = ballSize / 2;
    // Offset from the paddle's middle as a share of the farthest contact: with a 24-point paddle
    // and an 8-point ball, 8 points above the middle gives 8 / 16 = 0.5.
    const double f = (ballCenter.y - paddle.midY()) / (paddle.height() / 2 + r);
    const double theta = court::bounceAngle(f);
    // A hit adds 4.5 percent, up to 1.7 times the phase's serve speed; the cap takes hold at the
    // 13th hit.
    const double v = std::min(std::hypot(ballVelocity.x, ballVelocity.y) * 1.045, ballSpeed(phase()) * 1.7);
    ballVelocity = Point{side * v * std::cos(theta), v * std::sin(theta)};
}

void PongGame::animate(double dt) {
    if (state == GameState::running && longRallyAge) *longRallyAge += dt;
}

void PongGame::step(double dt) {
    time += dt;
    movePlayer(dt);
    moveOpponent(dt);
    if (serveTimer > 0) {
        serveTimer -= dt;
        if (serveTimer <= 0) {
            serveTimer = 0;
            launch();
        }
        // The step that launches the ball does not move it yet.
        return;
    }

    ballCenter.x += ballVelocity.x * dt;
    ballCenter.y += ballVelocity.y * dt;
    const double r = ballSize / 2;
    const double W = court.width, H = court.height;
    if (ballCenter.y < r) {
        // Mirrors the overshoot: with r = 4 a centre at 2.5 becomes 5.5. Taking the absolute speed
        // makes the ball leave the wall even if it was already turned.
        ballCenter.y = r + (r - ballCenter.y);
        ballVelocity.y = std::abs(ballVelocity.y);
        cues.push_back(Cue::wallBounce);
    } else if (ballCenter.y + r > H) {
        ballCenter.y = (H - r) - (ballCenter.y + r - H);
        ballVelocity.y = -std::abs(ballVelocity.y);
        cues.push_back(Cue::wallBounce);
    }
    // The direction test allows one bounce per approach, and a ball whose centre is behind the
    // paddle's back edge is lost. Moving it to the face first keeps it from overlapping the
    // paddle.
    if (ballVelocity.x < 0 && ballCenter.x >= 30 && court::touches(ballCenter, r, playerPaddleRect())) {
        ballCenter.x = std::max(ballCenter.x, 35 + r);
        paddleBounce(playerPaddleRect(), +1);
        buddy.squashBy(0.3);
        opponentReactionTimer = reactionDelay(phase());
    }
    if (ballVelocity.x > 0 && ballCenter.x <= W - 30 && court::touches(ballCenter, r, opponentPaddleRect())) {
        ballCenter.x = std::min(ballCenter.x, W - 35 - r);
        paddleBounce(opponentPaddleRect(), -1);
    }
    if (ballCenter.x + r < 0) {
        lives -= 1;
        buddy.wince();
        if (lives > 0) {
            // The next serve goes to the side that lost the point: left here, right after a score.
            serve(-1);
        } else {
            endRun();
            ballVelocity = Point{0, 0};
        }
    } else if (ballCenter.x - r > W) {
        // The score rises before serve, so the new ball already has the size of a phase reached by
        // this point.
        score += 1;
        buddy.cheer();
        if (score % 5 == 0) phaseBannerAge = 0.0;
        serve(+1);
    }
}

// Leaves the list empty, so a cue is handed out once.
std::vector<PongGame::Cue> PongGame::drainCues() { return std::exchange(cues, {}); }

}  // namespace lumetto
