// Small pictures and a seeded word source for the runner tests.
#pragma once

#include <memory>

#include "games/arcade/runner/Game.h"
#include "games/arcade/SplitMix64.h"
#include "games/arcade/runner/StreetSprite.h"

namespace lumetto::testing {

inline void setPixel(SpriteBitmap& picture, int x, int y, std::uint8_t alpha) {
    auto* p = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
    p[0] = p[1] = p[2] = alpha;  // premultiplied white
    p[3] = alpha;
}

// A kind-sized picture whose left column and bottom row are opaque and the rest clear, so its solid shape
// fills the bounding box corner to corner and the crop keeps the whole picture.
inline SpriteBitmap lShapedPicture(Obstacle::Kind kind) {
    const Size size = Obstacle::size(kind);
    SpriteBitmap picture(static_cast<int>(size.width), static_cast<int>(size.height));
    for (int y = 0; y < picture.height; ++y) setPixel(picture, 0, y, 255);
    for (int x = 0; x < picture.width; ++x) setPixel(picture, x, picture.height - 1, 255);
    return picture;
}

inline const StreetSprites& lShapedSprites() {
    static const StreetSprites table([](Obstacle::Kind kind) { return std::optional(lShapedPicture(kind)); });
    return table;
}

// A runner that draws from a seeded generator instead of the system source; the generator is shared so a
// test can read or copy its state.
struct SeededRunner {
    std::shared_ptr<SplitMix64> rng;
    Game game;

    explicit SeededRunner(std::uint64_t seed, Game g = Game(Difficulty::medium))
        : rng(std::make_shared<SplitMix64>(seed)), game(std::move(g)) {
        attach(game, rng);
        game.sprites = &lShapedSprites();
    }
    static void attach(Game& game, const std::shared_ptr<SplitMix64>& rng) {
        game.randomWord = [rng] { return rng->next(); };
    }
};

inline constexpr double kWidth = 280;  // notch-less panel: 160 + 120
inline constexpr double kRunnerX = 40;

// A simple player: holds a jump when the next obstacle comes near and lets go on the way down.
inline void autopilot(Game& game, double runnerX = kRunnerX) {
    const Obstacle* next = nullptr;
    for (const Obstacle& o : game.obstacles)
        if (o.x + o.width > runnerX + 3) {
            next = &o;
            break;
        }
    const bool onGround = game.runnerY <= 0 && game.velocity <= 0;
    if (onGround && next && next->x - (runnerX + 15) < game.speed * 0.16) {
        game.pressJump();
    } else if (!onGround && game.velocity < 0 && game.jumpHeld) {
        game.jumpHeld = game.canExtendJump = false;
    }
}

}  // namespace lumetto::testing
