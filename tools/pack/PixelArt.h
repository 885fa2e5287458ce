// Pixel-art sources: a palette of one-character colour names and a grid of those characters, one per pixel.
//
//   # comment
//   scale 8                (optional: each grid pixel becomes 8 × 8 pixels in the output)
//   palette
//   . none                 (fully transparent)
//   o #E05527              (opaque colour)
//   g #FFFFFF80            (colour with alpha)
//   grid
//   ..oo..
//   .oooo.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumetto::pack {

struct PixelArt {
    int width = 0;
    int height = 0;
    int scale = 1;
    // Straight-alpha RGBA, rows from the top, at grid resolution.
    std::vector<std::uint8_t> rgba;

    // The grid enlarged by `scale` (or by the given factor) with hard pixel edges.
    std::vector<std::uint8_t> scaled(int factor) const;
};

// Throws std::runtime_error naming the file and line of the first mistake.
PixelArt parsePixelArt(const std::string& source, const std::string& fileName);
PixelArt readPixelArt(const std::filesystem::path& file);

}  // namespace lumetto::pack
