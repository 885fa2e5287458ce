// How 2048 shows a tile: its fill colour and its label.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/Color.h"

namespace lumetto::twenty48 {

// The fill of a tile; the highest tile on the board stands out in orange.
gfx::Color tileColor(std::int64_t value, bool isHighest);
gfx::Color labelColor(bool isHighest);
// The value in decimal up to 65536; larger tiles as "2^" and the exponent, so the label stays short.
std::string tileLabel(std::int64_t value);

}  // namespace lumetto::twenty48
