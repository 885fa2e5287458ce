/*
 * Draws the snake game's board: border walls, food, body, head and phase banner, in that order
 * from back to front. The body glides because its segments are placed by distance along a smoothed
 * line through the cell centres, which starts one cell ahead of the head and is shifted by the
 * progress of the current move. Turning within a cell bends that line at once, so
 * SnakeHeadCatchUp, updated with the time passed, keeps an offset that drawSnake adds to the head
 * and, by half, to the segment behind it.
 */
#include "games/arcade/snake/SnakeDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "games/RunnerAppearance.h"
#include "games/arcade/ArcadeConventions.h"
#include "games/arcade/BuddyShape.h"
#include "games/arcade/PhaseBanner.h"
#include "platform/gfx/Path.h"

namespace lumetto {

namespace {

constexpr double boardWidth = SnakeGame::columns * SnakeGame::cellSize;
constexpr double boardHeight = SnakeGame::rows * SnakeGame::cellSize;
constexpr gfx::Color foodColor = gfx::Color::rgb(0.9, 0.3, 0.25);
constexpr gfx::Color goldColor = gfx::Color::rgb(0.98, 0.78, 0.25);
constexpr int curvePoints = 7;

Point operator+(Point a, Point b) { return Point{a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return Point{a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double f) { return Point{a.x * f, a.y * f}; }

// Cell centres from the cell the head enters next to the tail, each corner cut by a quadratic curve from the
// middle of the incoming edge to the middle of the outgoing one.
std::vector<Point> centreLine(const SnakeGame& game) {
    std::vector<Point> p;
    p.reserve(game.body.size() + 1);
    // The cell ahead gives the head somewhere to move to; it may lie outside the board. front()
    // requires a body that is not empty.
    p.push_back(SnakeGame::centre(SnakeGame::moved(game.body.front(), game.pendingHeading())));
    for (const SnakeGame::Cell& c : game.body) p.push_back(SnakeGame::centre(c));
    std::vector<Point> line{p.front()};
    for (std::size_t k = 1; k + 1 < p.size(); ++k) {
        const Point a = p[k] - p[k - 1], b = p[k + 1] - p[k];
        // A cross product of 0 means no corner: the centre is kept as it is, also when two
        // neighbouring points coincide.
        if (a.x * b.y - a.y * b.x == 0) {
            line.push_back(p[k]);
            continue;
        }
        // Coming from (5, 15) through (15, 15) to (15, 25), the curve runs from (10, 15) to (15,
        // 20) and passes (13.75, 16.25) halfway. Two corners in a row share an edge middle, which
        // puts the same point on the line twice.
        const Point from = p[k] - a * 0.5, to = p[k] + b * 0.5;
        for (int j = 0; j < curvePoints; ++j) {
            const double u = j / static_cast<double>(curvePoints - 1);
            line.push_back(from * ((1 - u) * (1 - u)) + p[k] * (2 * u * (1 - u)) + to * (u * u));
        }
    }
    line.push_back(p.back());
    return line;
}

// Swings between 0 and 1, perSecond times a second, starting at 0.5. With 4 a second, the first
// peak comes at 1/16 s.
double pulse(double time, double perSecond) { return 0.5 + 0.5 * std::sin(2 * perSecond * std::numbers::pi * time); }

void drawHead(gfx::Context& context, const SnakeGame& game, const RunnerAppearance& look, Point position,
              double opacity, gfx::KeptPictures<BuddyLook>* cache) {
    const double s = game.buddy.squash;
    const double lift = game.buddy.lift(4);
    // One side grows as the other shrinks: a squash of 0.2 gives a head 12 wide and 8 high.
    const double w = 10 * (1 + s), h = 10 * (1 - s);
    const Rect body(position.x - w / 2, position.y + lift - h / 2, w, h);
    double dx = 0, dy = 0;
    if (game.food) {
        const Point f = SnakeGame::centre(*game.food);
        // The eyes turn towards the food in proportion to its distance, up to a limit: 75 points
        // to the right shifts them by 0.45, and from 150 points on by 0.9.
        dx = 0.9 * std::clamp((f.x - body.midX()) / 150, -1.0, 1.0);
        dy = 0.6 * std::clamp((f.y - body.midY()) / 50, -1.0, 1.0);
    }
    const double eyeHeight = game.buddy.eyesShut() ? 1.0 : 2.9;
    auto paint = [&](gfx::Context& c) {
        // A squash of 1 or beyond leaves no height or a negative one, and a body is not drawn from
        // such sizes.
        if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))
            fillShadedPath(c, buddyBodyPath(body), look.bodyColor, body, look.highlight, look.shade);
        const double eyeY = body.minY() + 0.54 * h + dy - eyeHeight / 2;
        for (double across : {0.36, 0.67}) {
            const Rect eye(body.minX() + across * w - 0.8 + dx, eyeY, 1.6, eyeHeight);
            c.fill(gfx::Path::roundedRect(eye, 0.8), look.eyeColor, gfx::FillRule::nonZero);
        }
    };
    // One layer, so the shading bands and eyes fade with the body instead of showing through it. The eyes
    // look at most a point out of the body.
    const Rect area = body.insetBy(-2, -2);
    if (cache) {
        // The look lists the values paint uses besides the position, while opacity is passed
        // separately. A new input to paint belongs in it too.
        cache->draw(context, area, BuddyLook{w, h, dx, dy, eyeHeight, look.bodyColor, look.eyeColor, look.highlight,
                                            look.shade},
                    opacity, paint);
    } else {
        gfx::paintInLayer(context, area, opacity, paint);
    }
}

}  // namespace

// Segment i sits (i + 1 − p) cells along the line, p being the move's progress. On a straight line
// the head is on its own centre at p = 0 and a quarter of a cell further at p = 0.25. The result
// has one position per body cell, head first.
std::vector<Point> snakeSegmentPositions(const SnakeGame& game) {
    if (game.body.empty()) return {};
    const std::vector<Point> line = centreLine(game);
    std::vector<double> length(line.size(), 0);
    for (std::size_t k = 1; k < line.size(); ++k)
        length[k] = length[k - 1] + std::hypot(line[k].x - line[k - 1].x, line[k].y - line[k - 1].y);
    const double p = game.moveProgress();
    std::vector<Point> positions;
    positions.reserve(game.body.size());
    // Kept across segments, since their distances grow with i; one walk along the line serves the
    // whole body.
    std::size_t k = 1;
    for (std::size_t i = 0; i < game.body.size(); ++i) {
        const double s = (static_cast<double>(i) + 1 - p) * SnakeGame::cellSize;
        while (k + 1 < line.size() && length[k] < s) ++k;
        const double span = length[k] - length[k - 1];
        // A repeated point gives a span of 0, which must not be divided by. Cut corners make the
        // line shorter than its cells, so the last distances can pass its end; the limit of 1
        // holds them at the tail.
        double f = span > 0 ? (s - length[k - 1]) / span : 0;
        f = f >= 0 ? std::min(f, 1.0) : 0;
        positions.push_back(line[k - 1] + (line[k] - line[k - 1]) * f);
    }
    const double half = SnakeGame::cellSize / 2;
    // The line may start in a cell beyond the edge, so the head is held half a cell inside the
    // board.
    positions.front().x = std::clamp(positions.front().x, half, boardWidth - half);
    positions.front().y = std::clamp(positions.front().y, half, boardHeight - half);
    return positions;
}

void SnakeHeadCatchUp::update(const SnakeGame& game, double dt) {
    if (game.body.empty()) return;
    const Point head = snakeSegmentPositions(game).front();
    const SnakeGame::Direction next = game.pendingHeading();
    const SnakeGame::Cell cell = game.body.front();
    // A new heading in the same cell moves the head's place at once. The jump is added to the
    // offset, so the head is drawn from where it was. Entering a new cell is ordinary movement and
    // adds nothing.
    if (lastTarget && (!lastNext || *lastNext != next) && lastCell && *lastCell == cell &&
        game.state == SnakeGame::State::running && game.holdTimer <= 0)
        offset = offset + (*lastTarget - head);
    lastTarget = head;
    lastNext = next;
    lastCell = cell;
    // After 0.045 s about 37 % is left, so a jump of 3 points has shrunk to 1.1. The factors
    // multiply, so the frame rate does not change the pace.
    offset = offset * std::exp(-dt / 0.045);
    // Lands on 0 once the head is within a two-hundredth of a point of its place, so the picture can rest.
    if (std::hypot(offset.x, offset.y) < settledOffset) offset = Point{};
}

void drawSnake(gfx::Context& context, Size bounds, const SnakeGame& game, const RunnerAppearance& look,
               Point headCatchUp, SnakePictures* pictures) {
    gfx::SavedState saved(context);
    context.translate(std::round((bounds.width - boardWidth) / 2), 6);

    if (game.twist == SnakeGame::Twist::narrowWalls) {
        // Solid walls have a steady brightness of 0.3; before that they pulse between 0.14 and
        // 0.24 as a warning.
        const gfx::Color wall = gfx::Color::white(game.isWallSolid() ? 0.3 : 0.14 + 0.1 * pulse(game.time, 3));
        gfx::Path cells;
        for (std::int64_t y = 0; y < SnakeGame::rows; ++y)
            for (std::int64_t x = 0; x < SnakeGame::columns; ++x)
                if (SnakeGame::isBorder(SnakeGame::Cell{x, y}))
                    cells.addRect(Rect(10.0 * static_cast<double>(x) + 1, 10.0 * static_cast<double>(y) + 1, 8, 8));
        context.fill(cells, wall, gfx::FillRule::nonZero);
    }

    if (game.food) {
        const Point c = SnakeGame::centre(*game.food);
        double opacity = 1;
        // In its last 1.5 seconds the food flickers between 0.35 and full opacity, except while
        // the game is idle.
        if (game.state != SnakeGame::State::idle && game.foodTimeLeft() < 1.5) opacity = 0.35 + 0.65 * pulse(game.time, 4);
        if (game.foodIsGold) {
            context.fillEllipse(Rect(c.x - 5.5, c.y - 5.5, 11, 11), goldColor.withAlpha(opacity / 4));
            context.fillEllipse(Rect(c.x - 3.5, c.y - 3.5, 7, 7), goldColor.withAlpha(opacity));
        } else {
            context.fillEllipse(Rect(c.x - 3, c.y - 3, 6, 6), foodColor.withAlpha(opacity));
        }
    }

    const double bodyOpacity = game.holdTimer > 0 ? 0.55 + 0.45 * pulse(game.time, 3) : 1;
    std::vector<Point> positions = snakeSegmentPositions(game);
    if (positions.empty()) return;
    // The tail stays on its cell while the snake grows.
    if (game.growPending >= 1) positions.push_back(SnakeGame::centre(game.body.back()));
    // At least 1, so a snake of a single segment does not divide by 0.
    const std::size_t n = positions.size();
    const double d = static_cast<double>(std::max<std::size_t>(n - 1, 1));
    // From the tail forwards, so that segments nearer the head cover those behind. Index 0 is left
    // to drawHead, and i cannot wrap below 0 because n is at least 1 here.
    for (std::size_t i = n - 1; i >= 1; --i) {
        Point at = positions[i];
        if (i == 1) at = at + headCatchUp * 0.5;
        // The blend towards black grows to 0.6 at the tail; with five positions, the first segment
        // behind the head gets 0.3375.
        const gfx::Color color =
            look.bodyColor.blended(0.25 + 0.35 * static_cast<double>(i) / d, gfx::Color::black()).multipliedAlpha(bodyOpacity);
        context.fill(gfx::Path::roundedRect(Rect(at.x - 4, at.y - 4, 8, 8), 2.5), color, gfx::FillRule::nonZero);
    }
    drawHead(context, game, look, positions.front() + headCatchUp, bodyOpacity,
             pictures ? &pictures->head : nullptr);
    drawPhaseBanner(context, game.phaseBannerAge, game.level() + 1, Point{150, 68});
}

}  // namespace lumetto
