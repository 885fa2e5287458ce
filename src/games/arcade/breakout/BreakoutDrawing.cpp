#include "games/arcade/breakout/BreakoutDrawing.h"

#include <cmath>
#include <numbers>

#include "games/arcade/PhaseBanner.h"
#include "games/arcade/blocks/BlocksDrawing.h"
#include "games/arcade/pong/PongDrawing.h"

namespace lumetto {

namespace {

gfx::Color rowColor(std::int64_t row) {
    const auto& palette = brickPalette();
    const auto n = static_cast<std::int64_t>(palette.size());
    return palette[static_cast<std::size_t>(((row % n) + n) % n)];
}

}  // namespace

void drawToughBrick(gfx::Context& context, const Rect& rect, bool cracked) {
    const double x0 = std::floor(rect.minX()), y0 = std::floor(rect.minY());
    const double x1 = std::ceil(rect.maxX()), y1 = std::ceil(rect.maxY());
    const double w = x1 - x0, h = y1 - y0, midY = (y0 + y1) / 2;
    context.fillRect(Rect(x0, y0, w, h), gfx::Color::white(cracked ? 0.42 : 0.34));
    context.fillRect(Rect(x0, y1 - 1, w, 1), gfx::Color::white(0.62));
    context.fillRect(Rect(x0, y0, w, 1), gfx::Color::white(0.16));
    context.fillRect(Rect(x1 - 1, y0, 1, h), gfx::Color::white(0.16));
    context.fillRect(Rect(x0 + 3, midY - 1, 2, 2), gfx::Color::white(0.92));
    context.fillRect(Rect(x1 - 6, midY - 1, 2, 2), gfx::Color::white(0.92));
    if (!cracked) return;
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

void drawBreakout(gfx::Context& context, const BreakoutGame& game, double viewWidth, gfx::Color heartColor) {
    gfx::SavedState outer(context);
    const double W = game.court.width, H = game.court.height;
    context.translate((viewWidth - W) / 2, 6);
    drawLifeHearts(context, game.court, game.lives, heartColor);
    for (const BreakoutGame::Brick& brick : game.bricks) {
        const Rect rect = game.brickRect(brick);
        if (auto it = game.hits.find(brick); it != game.hits.end()) {
            drawToughBrick(context, rect, it->second == 1);
        } else {
            drawBlock(context, rowColor(brick.row), rect);
        }
    }
    for (const BreakoutGame::Pop& pop : game.pops) {
        gfx::SavedState flash(context);
        context.setGlobalAlpha(context.globalAlpha() * (1 - pop.age / 0.12));
        drawBlock(context, rowColor(pop.row), pop.rect);
    }
    context.fill(gfx::Path::roundedRect(game.paddleRect(), 1.5), gfx::Color::white(0.92));
    const double ballAlpha =
        game.serveTimer > 0 ? 0.55 + 0.45 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * game.time)) : 1.0;
    context.fillEllipse(game.ballRect(), gfx::Color::white(0.92, ballAlpha));
    drawPhaseBanner(context, game.phaseBannerAge, game.board() + 1, Point{W * 0.5, H * 0.42});
}

}  // namespace lumetto
