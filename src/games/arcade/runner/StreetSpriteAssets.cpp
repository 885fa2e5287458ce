/*
 * Decodes an obstacle's PNG from the asset pack into a plain bitmap, and hooks that reader into
 * the shared sprite table.
 */
#include "games/arcade/runner/StreetSpriteAssets.h"

#include <string>

#include "platform/assets/GameAssets.h"
#include "platform/gfx/Image.h"

namespace lumetto {

std::optional<SpriteBitmap> streetObstaclePicture(const GameAssets& assets, Obstacle::Kind kind) {
    const auto bytes = assets.data("StreetObstacles/" + std::string(toString(kind)));
    if (!bytes) return std::nullopt;
    const auto image = gfx::Image::fromPngBytes(*bytes);
    if (!image) return std::nullopt;
    SpriteBitmap bitmap;
    bitmap.width = image->pixelWidth();
    bitmap.height = image->pixelHeight();
    bitmap.rgba = image->premultipliedRgba();
    // Sprite building indexes rgba by width and height, so a buffer of any other length is refused
    // here.
    if (!bitmap.isValid()) return std::nullopt;
    return bitmap;
}

void installStreetSpriteAssets() {
    // The static's initialiser runs once, so repeated calls do not set the loader again.
    static const bool installed = [] {
        StreetSprites::setSharedLoader(
            [](Obstacle::Kind kind) { return streetObstaclePicture(GameAssets::shared(), kind); });
        return true;
    }();
    (void)installed;
}

}  // namespace lumetto
