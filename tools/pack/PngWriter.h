// Encodes 8-bit RGBA pixels (straight alpha, rows from the top) as a PNG file.
#pragma once

#include <cstdint>
#include <vector>

namespace lumetto::pack {

std::vector<std::uint8_t> encodePng(int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace lumetto::pack
