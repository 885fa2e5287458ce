// The miner screen: balance, rate and mine scene on the left; upgrade cards, quantity and equipment on the right.
#pragma once

#include "platform/gfx/Context.h"

namespace lumetto {

class MinerGame;

namespace minerdrawing {

// The sprite that shows the buddy in the colour nearest to the body colour given.
const char* buddySpriteName(gfx::Color bodyColor);
void draw(gfx::Context& context, const MinerGame& game, Size size);

}  // namespace minerdrawing
}  // namespace lumetto
