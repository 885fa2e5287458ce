/*
 * Runs the breakout rules on a court whose size the host may change between steps. Each step moves
 * the paddle first, then either holds the ball on it while the serve timer runs or moves the ball
 * and resolves walls, one brick, the paddle and a miss, in that order. The number of cleared
 * boards drives the difficulty: paddle width, rows, tough rows, launch speed and angle are all
 * derived from it when needed. Rectangles are likewise computed from the current court and board
 * rather than stored, so boardsCleared must be updated before a new wall is built.
 */
#include "games/arcade/breakout/BreakoutGame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "games/arcade/Court.h"

namespace lumetto {

BreakoutGame::BreakoutGame(std::uint64_t seed) : CourtRun(seed) { buildBoard(); }

// The width stays at 36 up to board 10, then shrinks by one per board until it reaches 24 at board
// 22.
double BreakoutGame::paddleWidth(std::int64_t board) {
    return static_cast<double>(std::max<std::int64_t>(36 - std::max<std::int64_t>(board - 10, 0), 24));
}

// Gives 4 rows on boards 0 and 1, 5 on boards 2 and 3, and 6 from board 4 on.
std::int64_t BreakoutGame::rowCount(std::int64_t board) { return 4 + std::min<std::int64_t>(board / 2, 2); }

std::int64_t BreakoutGame::toughRowCount(std::int64_t board) { return board < 2 ? 0 : board < 5 ? 1 : 2; }

double BreakoutGame::launchSpeed(std::int64_t board) {
    return std::min(arcade::progressCurve(static_cast<double>(board), 150, 11, 10, 4), 420.0);
}

double BreakoutGame::launchAngleLimit(std::int64_t board) {
    return std::min(arcade::progressCurve(static_cast<double>(board), 0.45, 0.02, 10, 0.01), 0.8);
}

// Four patterns repeat: a full wall, a checkerboard, a pyramid that loses one brick at each end
// per row upward, and a wall with every third column open from column 1. On board 2 the pyramid
// has 12 bricks in row 0 and 4 in row 4.
std::set<BreakoutGame::Brick> BreakoutGame::layout(std::int64_t board) {
    std::set<Brick> result;
    const std::int64_t n = rowCount(board);
    for (std::int64_t r = 0; r < n; ++r) {
        for (std::int64_t c = 0; c < columns; ++c) {
            bool standing = true;
            switch (board % 4) {
                case 1: standing = (c + r) % 2 == 0; break;
                case 2: standing = std::abs(static_cast<double>(c) - 5.5) <= 5.5 - static_cast<double>(r); break;
                case 3: standing = c % 3 != 1; break;
                default: break;
            }
            if (standing) result.insert(Brick{c, r});
        }
    }
    return result;
}

std::map<BreakoutGame::Brick, std::int64_t> BreakoutGame::toughHits(std::int64_t board,
                                                                    const std::set<Brick>& standing) {
    std::map<Brick, std::int64_t> result;
    // Tough rows are the topmost ones. Board 2 has five rows and one tough row, so only bricks in
    // row 4 get two hits.
    const std::int64_t firstTough = rowCount(board) - toughRowCount(board);
    for (const Brick& brick : standing)
        if (brick.row >= firstTough) result.emplace(brick, 2);
    return result;
}

void BreakoutGame::buildBoard() {
    bricks = layout(board());
    hits = toughHits(board(), bricks);
}

Rect BreakoutGame::paddleRect() const {
    const double w = paddleWidth(board());
    return Rect(paddleX - w / 2, 6, w, 4);
}

Rect BreakoutGame::ballRect() const {
    return Rect(ballCenter.x - ballSize / 2, ballCenter.y - ballSize / 2, ballSize, ballSize);
}

// Columns are whole points wide and the remainder is split between the sides: 320 / 12 gives 26,
// leaving a margin of 4. Bricks are 25 by 8 with one-point gaps, and row 0 is the lowest.
Rect BreakoutGame::brickRect(const Brick& brick) const {
    const double cw = std::floor(court.width / columns);
    const double margin = (court.width - columns * cw) / 2;
    const auto n = static_cast<double>(rowCount(board()));
    return Rect(margin + cw * static_cast<double>(brick.column),
                court.height - 3 - 9 * (n - static_cast<double>(brick.row)), cw - 1, 8);
}

void BreakoutGame::setUpRun() {
    boardsCleared = 0;
    paddleX = court.width / 2;
    pops.clear();
    buildBoard();
    serve();
}

// Parks the ball on top of the paddle, whose upper edge is at y = 10, and restarts the rally.
// paddleX must already be set.
void BreakoutGame::serve() {
    serveTimer = 0.7;
    rally = 0;
    ballVelocity = Point{0, 0};
    ballCenter = Point{paddleX, 10 + ballSize / 2};
}

// The angle is measured from straight up, so sine goes to x. The limit of 0.8 radians keeps the
// cosine positive, and the ball leaves upward.
void BreakoutGame::launch() {
    const double a = launchAngleLimit(board());
    const double theta = rng.nextReal(-a, a);
    const double v = launchSpeed(board());
    ballVelocity = Point{v * std::sin(theta), v * std::cos(theta)};
}

void BreakoutGame::movePaddle(double dt) {
    double x = paddleX;
    if (moveDirection != 0) {
        // A held key cancels the pointer target, otherwise the paddle would jump back to the
        // pointer once the key is released.
        pointerTarget.reset();
        x = paddleX + moveDirection * 240 * dt;
    } else if (pointerTarget) {
        x = *pointerTarget;
    }
    const double w = paddleWidth(board());
    paddleX = std::min(std::max(x, w / 2), court.width - w / 2);
}

void BreakoutGame::paddleBounce() {
    rally += 1;
    const Rect paddle = paddleRect();
    const double r = ballSize / 2;
    // The offset is ±1 when the ball's centre is one radius beyond a paddle end. With a 36-wide
    // paddle and radius 3, a hit 10.5 right of the middle gives 10.5 / 21 = 0.5.
    const double f = (ballCenter.x - paddle.midX()) / (paddle.width() / 2 + r);
    const double theta = court::bounceAngle(f);
    // Each paddle hit adds 2 percent speed, up to 1.3 times the board's launch speed.
    const double v = std::min(std::hypot(ballVelocity.x, ballVelocity.y) * 1.02, launchSpeed(board()) * 1.3);
    ballVelocity = Point{v * std::sin(theta), v * std::cos(theta)};
}

void BreakoutGame::step(double dt) {
    time += dt;
    movePaddle(dt);
    const double r = ballSize / 2;
    if (serveTimer > 0) {
        ballCenter = Point{paddleX, 10 + r};
        serveTimer -= dt;
        if (serveTimer <= 0) {
            serveTimer = 0;
            launch();
        }
        return;
    }

    const Point before = ballCenter;
    ballCenter.x += ballVelocity.x * dt;
    ballCenter.y += ballVelocity.y * dt;
    const double W = court.width, H = court.height;
    if (ballCenter.x < r) {
        // The overshoot is mirrored back inside: with radius 3, a centre at 1 moves to 5. Setting
        // the sign with abs instead of negating keeps a ball that is already heading inward from
        // being turned back out.
        ballCenter.x = r + (r - ballCenter.x);
        ballVelocity.x = std::abs(ballVelocity.x);
        cues.push_back(Cue::wallBounce);
    } else if (ballCenter.x + r > W) {
        ballCenter.x = (W - r) - (ballCenter.x + r - W);
        ballVelocity.x = -std::abs(ballVelocity.x);
        cues.push_back(Cue::wallBounce);
    }
    if (ballCenter.y + r > H) {
        ballCenter.y = (H - r) - (ballCenter.y + r - H);
        ballVelocity.y = -std::abs(ballVelocity.y);
        cues.push_back(Cue::wallBounce);
    }

    for (auto it = bricks.begin(); it != bricks.end(); ++it) {
        // Copied because the set element may be erased below while its row and column are still
        // needed.
        const Brick brick = *it;
        const Rect rect = brickRect(brick);
        if (!court::touches(ballCenter, r, rect)) continue;
        auto tough = hits.find(brick);
        // The first hit on a tough brick only lowers its count to 1, with no score and no pop. The
        // second removes it for double points: row 4 on board 3 scores (4 + 1 + 3) × 2 = 16.
        if (tough != hits.end() && tough->second >= 2) {
            tough->second -= 1;
        } else {
            const bool wasTough = tough != hits.end();
            bricks.erase(it);
            if (wasTough) hits.erase(tough);
            pops.push_back(Pop{rect, brick.row, 0});
            score += (brick.row + 1 + board()) * (wasTough ? 2 : 1);
        }
        auto away = [](double from, double mid) { return from > mid; };
        // The position before the move tells which side was struck. Starting within the brick's
        // width means top or bottom, so only y changes. Otherwise x changes, and y too if the ball
        // also started above or below the brick, as at a corner.
        if (before.x >= rect.minX() && before.x <= rect.maxX()) {
            ballVelocity.y = away(before.y, rect.midY()) ? std::abs(ballVelocity.y) : -std::abs(ballVelocity.y);
        } else {
            ballVelocity.x = away(before.x, rect.midX()) ? std::abs(ballVelocity.x) : -std::abs(ballVelocity.x);
            if (before.y < rect.minY() || before.y > rect.maxY())
                ballVelocity.y = away(before.y, rect.midY()) ? std::abs(ballVelocity.y) : -std::abs(ballVelocity.y);
        }
        if (bricks.empty()) {
            boardsCleared += 1;
            phaseBannerAge = 0.0;
            buddy.cheer();
            buildBoard();
            serve();
        }
        // At most one brick is handled per step, and the return also keeps the loop from advancing
        // an iterator that erase has invalidated.
        return;
    }

    // Only a falling ball can bounce, so one hit is not counted again on the way up, and a ball
    // whose centre has sunk below the paddle's underside is lost.
    if (ballVelocity.y < 0 && ballCenter.y >= 6 && court::touches(ballCenter, r, paddleRect())) {
        ballCenter.y = std::max(ballCenter.y, 10 + r);
        paddleBounce();
        buddy.squashBy(0.3);
    }
    if (ballCenter.y + r < 0) {
        lives -= 1;
        buddy.wince();
        if (lives > 0) {
            serve();
        } else {
            endRun();
            ballVelocity = Point{0, 0};
        }
    }
}

// Hands over the cues and leaves the list empty, so each one is delivered once.
std::vector<BreakoutGame::Cue> BreakoutGame::drainCues() { return std::exchange(cues, {}); }

}  // namespace lumetto
