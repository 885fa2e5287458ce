// Reads the fourteen obstacle pictures ("StreetObstacles/" + kind) from the asset pack for the sprite table.
#pragma once

#include <optional>

#include "games/arcade/runner/StreetSprite.h"

namespace lumetto {

class GameAssets;

// The kind's picture as plain pixels; nothing when the pack has no such entry or it is not a PNG.
std::optional<SpriteBitmap> streetObstaclePicture(const GameAssets& assets, Obstacle::Kind kind);

// Makes the shared sprite table read its pictures from the program's asset pack (once; before first use).
void installStreetSpriteAssets();

}  // namespace lumetto
