// The breakout picture.
#pragma once

#include <cstdint>
#include <vector>

#include "games/arcade/breakout/BreakoutGame.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/KeptPicture.h"

namespace lumetto {

// The hearts and the standing bricks as they look: what the wall's picture is made of.
struct BreakoutWallKey {
    struct Brick {
        std::int64_t column = 0, row = 0;
        // Hits left to take, 0 for a plain brick.
        std::int64_t hitsLeft = 0;
        friend bool operator==(const Brick&, const Brick&) = default;
    };
    Size court;
    std::int64_t rows = 0;
    std::int64_t lives = 0;
    gfx::Color heartColor;
    std::vector<Brick> bricks;
    friend bool operator==(const BreakoutWallKey&, const BreakoutWallKey&) = default;
};
BreakoutWallKey breakoutWallKey(const BreakoutGame& game, gfx::Color heartColor);

// What the breakout picture keeps between frames: the hearts and the wall, which change only with a hit.
struct BreakoutPictures {
    gfx::KeptPictures<BreakoutWallKey> wall{1, gfx::KeptLanding::wholePixels};
};

// The whole screen from the bottom-left corner of its content area (166 points high), the court centred in a
// view of that width; `heartColor` is the buddy's body colour. Changes nothing in the model; `pictures`, when
// given, keeps the unchanging parts between frames.
void drawBreakout(gfx::Context& context, const BreakoutGame& game, double viewWidth, gfx::Color heartColor,
                  BreakoutPictures* pictures = nullptr);

// A brick with hits left to take: dark with rivets, lighter and cracked once it has taken one.
void drawToughBrick(gfx::Context& context, const Rect& rect, bool cracked);

}  // namespace lumetto
