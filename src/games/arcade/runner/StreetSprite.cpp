/*
 * Turns obstacle pictures into fixed-size sprites and lists of solid cells for collisions.
 * Building a table asks the loader for each kind's picture, finds the box around its solid pixels,
 * resamples that box to the kind's size and records a unit-square rectangle for each solid pixel
 * of the result. A missing or unusable picture becomes a grey block. The shared table reads its
 * loader once, on the first request for the table, so a loader set after that has no effect on it.
 */
#include "games/arcade/runner/StreetSprite.h"

#include "platform/base/Log.h"

namespace lumetto {

namespace {

// Both corners are inclusive, so a lone pixel at (3, 5) is {3, 5, 3, 5} and the width is maxX -
// minX + 1.
struct Bounds {
    int minX, minY, maxX, maxY;
};

std::optional<Bounds> solidBounds(const SpriteBitmap& picture) {
    std::optional<Bounds> bounds;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (!picture.isSolid(x, y)) continue;
            if (!bounds) {
                bounds = Bounds{x, y, x, y};
            } else {
                bounds->minX = std::min(bounds->minX, x);
                bounds->maxX = std::max(bounds->maxX, x);
                bounds->minY = std::min(bounds->minY, y);
                bounds->maxY = std::max(bounds->maxY, y);
            }
        }
    }
    return bounds;
}

SpriteBitmap solidBlock(int width, int height) {
    SpriteBitmap block(width, height);
    for (std::size_t i = 0; i < block.rgba.size(); i += 4) {
        block.rgba[i] = block.rgba[i + 1] = block.rgba[i + 2] = 128;
        block.rgba[i + 3] = 255;
    }
    return block;
}

// Nearest-pixel resampling: each target pixel takes the source pixel under its centre.
SpriteBitmap resample(const SpriteBitmap& picture, const Bounds& crop, int width, int height) {
    SpriteBitmap out(width, height);
    const int cropWidth = crop.maxX - crop.minX + 1;
    const int cropHeight = crop.maxY - crop.minY + 1;
    for (int y = 0; y < height; ++y) {
        // The half pixel aims at the target pixel's centre: 40 source rows squeezed into 18 give
        // row 1 for y = 0 and row 38 for y = 17. The min keeps rounding from stepping past the
        // crop.
        const int sy = crop.minY + std::min(cropHeight - 1, static_cast<int>((y + 0.5) * cropHeight / height));
        for (int x = 0; x < width; ++x) {
            const int sx = crop.minX + std::min(cropWidth - 1, static_cast<int>((x + 0.5) * cropWidth / width));
            const std::size_t from = (static_cast<std::size_t>(sy) * picture.width + sx) * 4;
            const std::size_t to = (static_cast<std::size_t>(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) out.rgba[to + c] = picture.rgba[from + c];
        }
    }
    return out;
}

StreetSprites::Loader& sharedLoader() {
    static StreetSprites::Loader loader;
    return loader;
}

}  // namespace

StreetSprite StreetSprite::build(const std::optional<SpriteBitmap>& picture, Size size) {
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    StreetSprite sprite;
    // isValid has to come first, because solidBounds indexes rgba by width and height without
    // checking its length.
    const std::optional<Bounds> bounds = picture && picture->isValid() ? solidBounds(*picture) : std::nullopt;
    sprite.image = bounds ? resample(*picture, *bounds, width, height) : solidBlock(width, height);
    // Bitmap rows run downwards but the rectangles run upwards, hence height - 1 - y: in a 14 by
    // 18 sprite the pixel (0, 17) gives a rectangle at (0, 0), 1/14 wide and 1/18 high.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (sprite.image.isSolid(x, y))
                sprite.solidPixels.emplace_back(static_cast<double>(x) / width,
                                                static_cast<double>(height - 1 - y) / height, 1.0 / width,
                                                1.0 / height);
    return sprite;
}

StreetSprites::StreetSprites(const Loader& loader) {
    static std::uint64_t tablesBuilt = 0;
    serial_ = ++tablesBuilt;
    for (Obstacle::Kind kind : allObstacleKinds) {
        std::optional<SpriteBitmap> picture = loader ? loader(kind) : std::nullopt;
        if (!picture || !picture->isValid() || !solidBounds(*picture))
            logLine("Street obstacle picture " + std::string(toString(kind)) +
                    " is missing or has no opaque pixel; drawn as a block");
        sprites_[static_cast<std::size_t>(kind)] = StreetSprite::build(picture, Obstacle::size(kind));
    }
}

void StreetSprites::setSharedLoader(Loader loader) { sharedLoader() = std::move(loader); }

const StreetSprites& StreetSprites::shared() {
    static const StreetSprites table(sharedLoader());
    return table;
}

}  // namespace lumetto
