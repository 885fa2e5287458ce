/*
 * Gives Twenty48Game a draw that leaves the context untouched.
 */
#include "games/puzzle/Twenty48Game.h"

namespace lumetto {

void Twenty48Game::draw(gfx::Context&, Size) const {}

}  // namespace lumetto
