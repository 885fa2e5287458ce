// The farm screen: the framed map (terrain cached as a picture), the buddy with its hat, the balance, the
// action bar with its cards and page controls, and the feedback toast.
#pragma once

#include <string>

#include "games/idle/IdleDrawing.h"
#include "platform/gfx/Context.h"

namespace lumetto {

class FarmGame;

namespace farmdrawing {

// What the cached terrain shows: the size, the owned beds and each bed's crop and stage.
std::string terrainKey(const FarmGame& game, Size size);
// Only the static map, as it goes into the cache.
void drawTerrain(gfx::Context& context, const FarmGame& game, Size size);
void draw(gfx::Context& context, const FarmGame& game, Size size);
// The farm's coin amounts: semibold at the coin's size, 4 points between the coin and the text at every size.
inline constexpr double coinGap = 4;
idledrawing::CoinAmountLayout coinAmountLayout(std::string_view text, idledrawing::Alignment alignment,
                                               const Rect& rect, double size);

}  // namespace farmdrawing
}  // namespace lumetto
