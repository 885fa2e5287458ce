/*
 * Runs an endless runner in fixed steps. advance turns frame time into steps, and a step derives
 * clock, score and speed from the step count, moves the runner, moves and spawns obstacles, and
 * tests for a collision last, on the new positions. Key presses only set flags, the jump velocity
 * and a short buffer, which the next steps use. Obstacle kinds and gaps come from shuffled bags,
 * so the order of the random draws shapes the street.
 */
#include "games/arcade/runner/Game.h"

#include <numbers>

#include "games/arcade/SplitMix64.h"
#include "games/arcade/runner/StreetSprite.h"

namespace lumetto {

namespace {


constexpr double hopSquash = -0.25;
constexpr double hardLandingSquash = 0.35;
constexpr double hardLandingSpeed = -300;
// Obstacles enter this far right of the playfield and leave this far left of it.
constexpr double entryMargin = 10;
constexpr double exitMargin = -10;
// A rolling ball keeps at least this many seconds of street behind the obstacle ahead of it.
constexpr double ballSpacing = 0.76;
// With the jitter of up to 0.1 added in spawnObstacle these cover 0 to 0.95 in four separate
// bands, so a bag mixes short and long gaps.
constexpr std::array<double, 4> gapOffsets{0.1, 0.35, 0.6, 0.85};

}  // namespace

Game::Game(Difficulty d) : difficulty(d), speed(tuning(d).startSpeed) {}

double Game::drawRealInRange(double lo, double hi) {
    FunctionWordSource source{randomWord};
    return drawReal(source, lo, hi);
}

// Clears the run but leaves best, difficulty and the blink phase as they are.
void Game::newGame() {
    runnerY = velocity = heldTime = bufferedJump = accumulatedTime = 0;
    jumpHeld = canExtendJump = false;
    obstacles.clear();
    obstacleQueue.clear();
    gapVariations.clear();
    lastObstacleKind.reset();
    speed = tuning(difficulty).startSpeed;
    score = 0;
    didBeatBest = false;
    steps = 0;
    time = 0;
    squash = 0;
    spawnTimer = drawRealInRange(0.25, 0.45);
    state = State::running;
}

void Game::pressJump() {
    // Falls through on purpose: the press that starts a run also makes the first jump.
    if (state == State::idle || state == State::dead) newGame();
    // jumpHeld filters key repeat; a new jump needs releaseJump first.
    if (state == State::paused || jumpHeld) return;
    jumpHeld = true;
    // The velocity test matters between a press and the next step, when the runner is still at
    // height 0 but already taking off.
    if (runnerY <= 0 && velocity <= 0) {
        velocity = jumpVelocity;
        heldTime = 0;
        bufferedJump = 0;
        canExtendJump = true;
        squash = hopSquash;
    } else {
        // Too early to jump: the press is remembered for a short time and used on landing.
        bufferedJump = jumpBufferTime;
    }
}

void Game::pause() {
    if (state != State::running) return;
    bufferedJump = 0;
    // A release during the pause could go unnoticed, so the hold is dropped and the key must be
    // pressed again after resuming.
    jumpHeld = false;
    canExtendJump = false;
    state = State::paused;
}

void Game::resume() {
    if (state == State::paused) state = State::running;
}

void Game::releaseJump() {
    // The buffered jump stays, so a quick tap in the air still jumps on landing, only without the
    // extra lift.
    jumpHeld = false;
    canExtendJump = false;
}

void Game::reset() {
    newGame();
    state = State::idle;
}

void Game::advance(double dt, double playfieldWidth, double runnerX) {
    // A bad frame is dropped whole, because one NaN would stay in the positions for good.
    if (!arcade::isUsableFrameTime(dt) || !std::isfinite(playfieldWidth) || !std::isfinite(runnerX)) return;
    // Blinking goes on in every state, so it is kept outside the steps.
    blink = std::fmod(blink + dt, arcade::blinkPeriod);
    arcade::runFixedSteps(
        accumulatedTime, dt, [this] { return state == State::running; },
        [&](double stepLength) { step(stepLength, playfieldWidth, runnerX); });
}

Rect Game::hitBox(double runnerX) const { return Rect(runnerX + 3, runnerY + 1, 12, 16); }

void Game::step(double dt, double playfieldWidth, double runnerX) {
    const double room = playfieldWidth - runnerX;
    ++steps;
    // Computed from the whole step count instead of summed, so rounding errors do not build up
    // over a long run.
    time = static_cast<double>(steps) / arcade::stepsPerSecond;
    // Ten points a second: one per 24 steps.
    score = steps * 10 / arcade::stepsPerSecond;
    speed = runSpeed(difficulty, time, room);

    auto integrate = [this](double seconds, double acceleration) {
        // Height first, as it needs the velocity from the start of the interval. The result is
        // exact for constant acceleration.
        runnerY += acceleration * seconds * seconds / 2 + velocity * seconds;
        velocity += acceleration * seconds;
    };

    // Lift while the jump is held: full for the first 0.14 s, then fading linearly to nothing at 0.24 s.
    double u = 0;
    if (canExtendJump && velocity > 0) {
        // Splits the step where the lift changes: u is the time with lift, f the part at full
        // strength, t the fading rest. With 0.138 s held and a step of 1/240 s, f is 0.002 and t
        // about 0.0022.
        u = std::min(std::max(maximumHoldTime - heldTime, 0.0), dt);
        if (u > 0) {
            const double f = std::min(std::max(liftTaperStart - heldTime, 0.0), u);
            if (f > 0) {
                integrate(f, gravity + jumpLift);
                heldTime += f;
            }
            const double t = u - f;
            if (t > 0) {
                // Read after the full-strength part was added, so a step crossing 0.14 s starts
                // the fade at full lift. At 0.19 s held the lift is half.
                const double h = heldTime;
                const double a0 = ((h - liftTaperStart) / (liftTaperStart - maximumHoldTime) + 1) * jumpLift + gravity;
                const double jerk = jumpLift / (liftTaperStart - maximumHoldTime);
                // The lift falls linearly, so the acceleration has a constant rate of change, and
                // the cubic term makes the result independent of how the time is cut up.
                runnerY += velocity * t + a0 * t * t / 2 + jerk * t * t * t / 6;
                velocity += a0 * t + jerk * t * t / 2;
                heldTime += t;
            }
        }
    }
    // Whatever part of the step had no lift gets gravity alone.
    if (u < dt) integrate(dt - u, gravity);

    // Also runs in each step on the ground, where gravity has just pulled the runner below 0.
    if (runnerY <= 0) {
        if (velocity < hardLandingSpeed) squash = hardLandingSquash;
        runnerY = 0;
        velocity = 0;
        if (bufferedJump > 0) {
            velocity = jumpVelocity;
            heldTime = 0;
            // A key already released gives the short jump.
            canExtendJump = jumpHeld;
            squash = hopSquash;
            bufferedJump = 0;
        }
    }
    // Aged after the landing test, so a press still counts in the step in which it would expire.
    bufferedJump = std::max(bufferedJump - dt, 0.0);
    // The exponent makes the decay 0.85 per sixtieth of a second whatever the step length.
    squash *= std::pow(0.85, 60 * dt);
    // The decay never reaches 0 by itself; the body then changes by invisible amounts every frame.
    if (std::abs(squash) < arcade::settledSquash) squash = 0;

    const double s = speed;
    // Balls aim to cross the room less 20 points in 0.8 s, but stay between 1 and 1.2 times the
    // street's speed. At speed 300, a room of 300 gives 280 / 0.8 = 350, while a room of 400 would
    // give 475 and is cut to 360.
    const double ballSpeed = std::min(std::max(s, (room - 20) / 0.8), 1.2 * s);
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
        Obstacle& o = obstacles[i];
        const bool isBall = o.kind == Obstacle::Kind::rollingBall;
        const double moved = o.x - dt * (isBall ? ballSpeed : s);
        double newX = moved;
        if (isBall && i > 0) {
            // Obstacles are stored in spawn order, so the one before is ahead and has already
            // moved in this step.
            const Obstacle& ahead = obstacles[i - 1];
            const double limit = ahead.x + ahead.width + ballSpacing * s;
            // A ball too close waits where it is but never moves back to the right. At speed 300,
            // an obstacle ending at x = 100 holds the ball at 328.
            newX = std::max(moved, std::min(limit, o.x));
        }
        // Distance rolled divided by the radius, taken from the real movement, so a held-back ball
        // turns more slowly.
        if (isBall) o.rotation = std::fmod(o.rotation + (o.x - newX) / (o.width * 0.5), 2 * std::numbers::pi);
        o.x = newX;
    }
    std::erase_if(obstacles, [](const Obstacle& o) { return o.x + o.width < exitMargin; });

    spawnTimer -= dt;
    // Spawning after the movement lets a new obstacle begin exactly at its entry position.
    if (spawnTimer <= 0) spawnObstacle(playfieldWidth);

    if (collides(hitBox(runnerX))) endRun();
}

void Game::spawnObstacle(double playfieldWidth) {
    FunctionWordSource source{randomWord};
    // A refill holds every kind once, so none stays away for long.
    if (obstacleQueue.empty()) {
        obstacleQueue.assign(allObstacleKinds.begin(), allObstacleKinds.end());
        shuffleInPlace(source, obstacleQueue);
        // The bag is taken from the back: keep its first pick from repeating the last spawned kind.
        if (lastObstacleKind && *lastObstacleKind == obstacleQueue.back())
            std::swap(obstacleQueue.front(), obstacleQueue.back());
    }
    const Obstacle::Kind kind = obstacleQueue.back();
    obstacleQueue.pop_back();
    lastObstacleKind = kind;
    const Size size = Obstacle::size(kind);
    obstacles.push_back(Obstacle{playfieldWidth + entryMargin, size.width, size.height, kind, 0});

    if (gapVariations.empty()) {
        gapVariations.assign(gapOffsets.begin(), gapOffsets.end());
        shuffleInPlace(source, gapVariations);
    }
    const double g = gapVariations.back();
    gapVariations.pop_back();
    const double r = g + drawReal(source, -0.1, 0.1);
    // Set, not added to: the overshoot below zero is dropped.
    spawnTimer = obstacleGap(difficulty, time, size.width, speed, r);
}

bool Game::collides(const Rect& box) const {
    const StreetSprites& table = sprites ? *sprites : StreetSprites::shared();
    for (const Obstacle& o : obstacles) {
        // Moves the box into the obstacle's own coordinates, where its bottom-left corner is the
        // origin. The rough test below spares the pixel loop for obstacles out of reach.
        const Rect r = box.offsetBy(-o.x, 0);
        if (!r.intersects(Rect(0, 0, o.width, o.height))) continue;
        if (o.kind == Obstacle::Kind::rollingBall) {
            const Point c{o.width / 2, o.height / 2};
            const double radius = std::min(o.width, o.height) / 2;
            // The point of the box nearest the ball's centre; it is a hit when that lies within
            // the radius. Squared lengths avoid a root, and a mere touch does not count.
            const Point p{std::clamp(c.x, r.minX(), r.maxX()), std::clamp(c.y, r.minY(), r.maxY())};
            const double dx = p.x - c.x, dy = p.y - c.y;
            if (dx * dx + dy * dy < radius * radius) return true;
            continue;
        }
        for (const Rect& pixel : table.sprite(o.kind).solidPixels) {
            // Sprite pixels are fractions of the obstacle's size: 0.5 across a width of 20 is 10
            // points.
            const Rect scaled(pixel.x() * o.width, pixel.y() * o.height, pixel.width() * o.width,
                              pixel.height() * o.height);
            if (scaled.intersects(r)) return true;
        }
    }
    return false;
}

void Game::endRun() { arcade::endRun(state, score, best, didBeatBest, onNewBest); }

}  // namespace lumetto
