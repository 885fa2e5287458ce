/*
 * Paints a breakout game from back to front: hearts and bricks, cracks, fading pops, paddle, ball
 * and phase banner. The hearts and bricks can come from a kept picture, which is looked up by a
 * key holding the values they are drawn from, while everything that moves or fades is painted
 * directly each time. The game is only read, so the same state gives the same picture with or
 * without the kept one.
 */
#include "games/arcade/breakout/BreakoutDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "games/arcade/PhaseBanner.h"
#include "games/arcade/blocks/BlocksDrawing.h"
#include "games/arcade/pong/PongDrawing.h"

namespace lumetto {

namespace {

// The double remainder keeps the index in range for negative rows too, where C++'s % gives a
// negative result. With a palette of five, row 7 gives 2 and row −1 gives 4. The palette must not
// be empty.
gfx::Color rowColor(std::int64_t row) {
    const auto& palette = brickPalette();
    const auto n = static_cast<std::int64_t>(palette.size());
    return palette[static_cast<std::size_t>(((row % n) + n) % n)];
}

void drawToughBrickBody(gfx::Context& context, const Rect& rect, bool cracked) {
    // Edges are rounded outward to whole points so that the one-point strips and the rivets line
    // up with the body. With y up, y1 − 1 is the top strip.
    const double x0 = std::floor(rect.minX()), y0 = std::floor(rect.minY());
    const double x1 = std::ceil(rect.maxX()), y1 = std::ceil(rect.maxY());
    const double w = x1 - x0, h = y1 - y0, midY = (y0 + y1) / 2;
    context.fillRect(Rect(x0, y0, w, h), gfx::Color::white(cracked ? 0.42 : 0.34));
    context.fillRect(Rect(x0, y1 - 1, w, 1), gfx::Color::white(0.62));
    context.fillRect(Rect(x0, y0, w, 1), gfx::Color::white(0.16));
    context.fillRect(Rect(x1 - 1, y0, 1, h), gfx::Color::white(0.16));
    context.fillRect(Rect(x0 + 3, midY - 1, 2, 2), gfx::Color::white(0.92));
    context.fillRect(Rect(x1 - 6, midY - 1, 2, 2), gfx::Color::white(0.92));
}

void drawCrack(gfx::Context& context, const Rect& rect) {
    const double x0 = std::floor(rect.minX()), y0 = std::floor(rect.minY());
    const double x1 = std::ceil(rect.maxX()), y1 = std::ceil(rect.maxY());
    const double midY = (y0 + y1) / 2;
    // Four equal steps run between points 8 in from each side. A brick 25 wide starting at 0 gives
    // q = (17 − 8) / 4 = 2.25, so the zigzag passes x = 8, 10.25, 12.5, 14.75 and 17.
    const double start = x0 + 8, q = ((x1 - 8) - start) / 4;
    gfx::Path crack;
    crack.moveTo(Point{start, y1 - 2});
    crack.lineTo(Point{start + q, y0 + 3});
    crack.lineTo(Point{start + 2 * q, y1 - 3});
    crack.lineTo(Point{start + 3 * q, y0 + 2});
    crack.lineTo(Point{x1 - 8, midY});
    gfx::SavedState state(context);
    context.setLineWidth(1);
    context.setLineCap(gfx::LineCap::square);
    context.stroke(crack, gfx::Color::white(0.95));
}

}  // namespace

void drawToughBrick(gfx::Context& context, const Rect& rect, bool cracked) {
    drawToughBrickBody(context, rect, cracked);
    if (cracked) drawCrack(context, rect);
}

// Anything that changes how the wall looks must be in this key, or a stale picture would still
// compare equal. The court and row count are here because brickRect places bricks from them.
BreakoutWallKey breakoutWallKey(const BreakoutGame& game, gfx::Color heartColor) {
    BreakoutWallKey key{game.court, BreakoutGame::rowCount(game.board()), game.lives, heartColor, {}};
    key.bricks.reserve(game.bricks.size());
    for (const BreakoutGame::Brick& brick : game.bricks) {
        const auto it = game.hits.find(brick);
        key.bricks.push_back({brick.column, brick.row, it != game.hits.end() ? it->second : 0});
    }
    return key;
}

void drawBreakout(gfx::Context& context, const BreakoutGame& game, double viewWidth, gfx::Color heartColor,
                  BreakoutPictures* pictures) {
    gfx::SavedState outer(context);
    const double W = game.court.width, H = game.court.height;
    context.translate((viewWidth - W) / 2, 6);
    // Shared by the kept and the direct path so both paint the same wall. A brick with one hit
    // left gets only its lighter body here, and its crack is added later.
    auto drawWall = [&](gfx::Context& c) {
        drawLifeHearts(c, game.court, game.lives, heartColor);
        for (const BreakoutGame::Brick& brick : game.bricks) {
            const Rect rect = game.brickRect(brick);
            if (auto it = game.hits.find(brick); it != game.hits.end()) {
                drawToughBrickBody(c, rect, it->second == 1);
            } else {
                drawBlock(c, rowColor(brick.row), rect);
            }
        }
    };
    if (pictures) {
        // The hearts' box and every brick's, rounded out with a point to spare.
        double x0 = (W - 42) / 2, x1 = x0 + 42, y0 = H + 3, y1 = H + 11;
        // The box must cover all that drawWall paints. On a 320 by 120 court with a full four-row
        // wall, hearts and bricks span x 4 to 315 and y 81 to 131, which the next step widens to 3
        // to 316 and 80 to 132.
        for (const BreakoutGame::Brick& brick : game.bricks) {
            const Rect r = game.brickRect(brick);
            x0 = std::min(x0, r.minX()), x1 = std::max(x1, r.maxX());
            y0 = std::min(y0, r.minY()), y1 = std::max(y1, r.maxY());
        }
        x0 = std::floor(x0) - 1, y0 = std::floor(y0) - 1, x1 = std::ceil(x1) + 1, y1 = std::ceil(y1) + 1;
        pictures->wall.draw(context, Rect(x0, y0, x1 - x0, y1 - y0), breakoutWallKey(game, heartColor), drawWall);
    } else {
        drawWall(context);
    }
    // Over the wall rather than in its picture: a crack's antialiased edge is not copied pixel for pixel.
    for (const auto& [brick, hitsLeft] : game.hits)
        if (hitsLeft == 1 && game.bricks.contains(brick)) drawCrack(context, game.brickRect(brick));
    for (const BreakoutGame::Pop& pop : game.pops) {
        gfx::SavedState flash(context);
        // Opacity falls linearly to zero at age 0.12, so a pop aged 0.03 shows at 0.75. It
        // multiplies the current alpha to respect an outer fade, and the saved state stops one
        // pop's fade from carrying into the next.
        context.setGlobalAlpha(context.globalAlpha() * (1 - pop.age / 0.12));
        drawBlock(context, rowColor(pop.row), pop.rect);
    }
    context.fill(gfx::Path::roundedRect(game.paddleRect(), 1.5), gfx::Color::white(0.92));
    // While the serve timer runs, the ball pulses between 0.55 and full opacity, three cycles for
    // each unit of game time.
    const double ballAlpha =
        game.serveTimer > 0 ? 0.55 + 0.45 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * game.time)) : 1.0;
    context.fillEllipse(game.ballRect(), gfx::Color::white(0.92, ballAlpha));
    drawPhaseBanner(context, game.phaseBannerAge, game.board() + 1, Point{W * 0.5, H * 0.42});
}

}  // namespace lumetto
