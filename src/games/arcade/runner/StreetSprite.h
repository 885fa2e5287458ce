// The obstacle pictures cropped to their opaque part, and the solid pixels that the runner collides with.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "games/arcade/runner/StreetWorld.h"
#include "platform/base/Geometry.h"

namespace lumetto {

// A picture as plain pixels: 8-bit RGBA with premultiplied alpha, rows from the top, 4 bytes per pixel.
struct SpriteBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    SpriteBitmap() = default;
    SpriteBitmap(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}

    std::uint8_t alpha(int x, int y) const { return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3]; }
    // A pixel counts as solid when its alpha exceeds 0.95.
    bool isSolid(int x, int y) const { return alpha(x, y) / 255.0 > 0.95; }
    bool isValid() const {
        return width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4;
    }
    friend bool operator==(const SpriteBitmap&, const SpriteBitmap&) = default;
};

// One kind's picture at exactly its size in pixels, and one unit-square rectangle (y up from the bottom) per
// solid pixel, in scan order from the top row; the drawing clips to the union of those rectangles.
struct StreetSprite {
    SpriteBitmap image;
    std::vector<Rect> solidPixels;

    // Crops the picture to the bounding box of its solid pixels and resamples it to size with the nearest
    // pixel. A picture with no solid pixel (or none at all) becomes a solid grey block, so the obstacle can
    // still be seen and hit.
    static StreetSprite build(const std::optional<SpriteBitmap>& picture, Size size);
};

// The table of all fourteen sprites, built once in kind order.
class StreetSprites {
public:
    using Loader = std::function<std::optional<SpriteBitmap>(Obstacle::Kind)>;

    explicit StreetSprites(const Loader& loader);
    const StreetSprite& sprite(Obstacle::Kind kind) const { return sprites_[static_cast<std::size_t>(kind)]; }
    // Different for every table built in this run, even one built where an earlier one was destroyed, so
    // a cache of the table's pictures cannot mistake one table for another.
    std::uint64_t serial() const { return serial_; }

    // Where the shared table takes its pictures from; set once at start-up, before the first use.
    static void setSharedLoader(Loader loader);
    // Built on first use from the shared loader (solid blocks when none was set).
    static const StreetSprites& shared();

private:
    std::array<StreetSprite, Obstacle::kindCount> sprites_;
    std::uint64_t serial_;
};

}  // namespace lumetto
