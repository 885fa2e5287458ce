// The breakout picture.
#pragma once

#include "games/arcade/breakout/BreakoutGame.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Context.h"

namespace lumetto {

// The whole screen from the bottom-left corner of its content area (166 points high), the court centred in a
// view of that width; `heartColor` is the buddy's body colour. Changes nothing in the model.
void drawBreakout(gfx::Context& context, const BreakoutGame& game, double viewWidth, gfx::Color heartColor);

// A brick with hits left to take: dark with rivets, lighter and cracked once it has taken one.
void drawToughBrick(gfx::Context& context, const Rect& rect, bool cracked);

}  // namespace lumetto
