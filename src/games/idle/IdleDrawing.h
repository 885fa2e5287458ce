// Drawing pieces both idle games use: aspect-fit pictures, one-line texts placed in a box, and a coin amount.
#pragma once

#include <optional>
#include <string_view>

#include "platform/gfx/Context.h"

namespace lumetto::idledrawing {

// The largest rectangle of the image's proportions centred in the target; empty when a side is not above 0.
Rect aspectFitRect(double imageWidth, double imageHeight, const Rect& target);
// The picture aspect-fitted into the rectangle with hard pixels; false when there is none.
bool drawPicture(gfx::Context& context, const gfx::Image* image, const Rect& rect, double alpha = 1);

// One line in the rectangle, centred vertically, cut with an ellipsis when wider than the rectangle.
void drawLine(gfx::Context& context, std::string_view text, const gfx::Font& font, gfx::Color color, const Rect& rect,
              gfx::TextAlignment alignment = gfx::TextAlignment::left);

enum class Alignment { left, center, right };
// Where a coin of `size` points and its amount go in a rectangle: the text is cut to the room the coin and the
// gap leave, and the pair is placed by the alignment.
struct CoinAmountLayout {
    Rect coin;
    Rect text;
};
CoinAmountLayout coinAmountLayout(std::string_view text, const gfx::Font& font, Alignment alignment, const Rect& rect,
                                  double size, double gap);
// A coin followed by the text, cut to the room left. The miner's gap between them shrinks for small sizes
// (6, or 3 below 20 points); the farm keeps 4 at every size.
void drawCoinAmount(gfx::Context& context, const gfx::Image* coin, std::string_view text, gfx::Color color,
                    Alignment alignment, const Rect& rect, double size, gfx::FontWeight weight,
                    std::optional<double> gap = std::nullopt);

}  // namespace lumetto::idledrawing
