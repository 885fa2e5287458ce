// The snake screen's picture and the smoothed positions of the snake's segments.
#pragma once

#include <optional>
#include <vector>

#include "games/arcade/BuddyShape.h"
#include "games/arcade/snake/SnakeGame.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/KeptPicture.h"

namespace lumetto {

struct RunnerAppearance;

// One point per body cell in board points, head first, sliding along the rounded centre line as the next move
// approaches; the head's point is kept on the board.
std::vector<Point> snakeSegmentPositions(const SnakeGame& game);

// Keeps the drawn head from jumping when a queued turn re-routes the interpolated head within its cell: the
// jump is taken into an offset that fades with a 45 ms time constant.
struct SnakeHeadCatchUp {
    static constexpr double settledOffset = 0.005;

    Point offset;
    std::optional<Point> lastTarget;
    std::optional<SnakeGame::Direction> lastNext;
    std::optional<SnakeGame::Cell> lastCell;

    // Once per frame, after the model advanced.
    void update(const SnakeGame& game, double dt);
};

// The pictures the drawing keeps between frames, held by the session.
struct SnakePictures {
    // The head blinks and squashes: a few pictures, so the usual ones stay.
    gfx::KeptPictures<BuddyLook> head{4};
};

// The content area's bottom-left corner is the origin, y up; the board is centred across `bounds` and stands
// 6 points above its bottom. Changes nothing in the model; with `pictures`, what did not change since an
// earlier frame is copied from there.
void drawSnake(gfx::Context& context, Size bounds, const SnakeGame& game, const RunnerAppearance& appearance,
               Point headCatchUp, SnakePictures* pictures = nullptr);

}  // namespace lumetto
