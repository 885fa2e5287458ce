// The shooter screen's picture: bunkers, saucer, formation, flashes, shots, the ship drawn as the buddy with a
// cannon, and the phase banner.
#pragma once

#include "games/arcade/shooter/ShooterGame.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Context.h"

namespace lumetto {

struct RunnerAppearance;

// The content area's bottom-left corner is the origin, y up; the court is centred across `bounds` and stands
// 6 points above its bottom. Changes nothing in the model.
void drawShooter(gfx::Context& context, Size bounds, const ShooterGame& game, const RunnerAppearance& appearance);

// Where the ship's eyes look: the lowest enemy shot, else the formation's lower middle, else up the court.
Point shooterLookTarget(const ShooterGame& game);

}  // namespace lumetto
