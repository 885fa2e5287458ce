// Drawing pieces both idle games use: aspect-fit pictures, one-line texts placed in a box, and a coin amount.
#pragma once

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
// A coin followed by the text; the coin's gap shrinks for small sizes and the text is cut to the room left.
void drawCoinAmount(gfx::Context& context, const gfx::Image* coin, std::string_view text, gfx::Color color,
                    Alignment alignment, const Rect& rect, double size, gfx::FontWeight weight);

}  // namespace lumetto::idledrawing
