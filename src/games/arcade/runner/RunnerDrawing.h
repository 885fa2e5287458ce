// The runner screen's picture: the street obstacles and the buddy as the runner.
#pragma once

#include "games/RunnerAppearance.h"
#include "games/arcade/runner/Game.h"
#include "games/arcade/runner/StreetSprite.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"

namespace lumetto {


// Draws the obstacles in list order and the runner on top. The court's bottom-left corner is the start of the
// street's ground line (y = 0 of the model); its width is not used, as obstacles enter and leave beyond the
// playfield and the host clips the panel. Changes nothing in the model.
void drawRunnerCourt(gfx::Context& context, const Rect& court, const Game& game, const RunnerAppearance& appearance);

// One obstacle standing on the line y = groundY, clipped to its sprite's solid pixels; `sprites` is the table
// the game collides with.
void drawObstacle(gfx::Context& context, double groundY, const Obstacle& obstacle, const StreetSprites& sprites);

// The union of a sprite's solid pixels in unit coordinates (0…1 across, y up from the bottom), which the
// drawing clips to.
gfx::Path streetSpriteOutline(const SpriteBitmap& image);

// Whether the runner's eyes are shut in this frame of its blink.
bool eyesClosed(const Game& game);
// How far above the ground the court's picture reaches (the buddy and the obstacles); infinity when unknown.
double runnerPictureTop(const Game& game);

// Builds the pictures of a sprite table (the shared one when none is given) for drawing, so the first runner
// frame does not stall; later calls do nothing.
void warmStreetSprites(const StreetSprites* table = nullptr);

}  // namespace lumetto
