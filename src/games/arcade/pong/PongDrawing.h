// The pong picture, and the pixel heart with which pong and breakout show their lives.
#pragma once

#include "games/RunnerAppearance.h"
#include "games/arcade/pong/PongGame.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/KeptPicture.h"

namespace lumetto {

// A 5 × 4 pixel heart with its top-left corner at (x, y), pixels of p × p points.
void drawLifeHeart(gfx::Context& context, gfx::Color color, double x, double y, double p);

// Three hearts centred above a court of width W, lit while `lives` reaches them.
void drawLifeHearts(gfx::Context& context, Size court, std::int64_t lives, gfx::Color lit);

// What the pong picture takes from the host besides the model.
struct PongScene {
    double viewWidth = 0;
    double notchHeight = 32;
    // The smoothed paddle y the buddy follows.
    double buddyY = 48;
};

// What the pong picture keeps between frames: the hearts, which change only with the lives, the court and the
// buddy's colour.
struct PongPictures {
    struct HeartsKey {
        Size court;
        std::int64_t lives = 0;
        gfx::Color lit;
        friend bool operator==(const HeartsKey&, const HeartsKey&) = default;
    };
    gfx::KeptPictures<HeartsKey> hearts{1, gfx::KeptLanding::wholePixels};
};

// The whole screen from the bottom-left corner of its content area (142 points high). Changes nothing in the
// model; `pictures`, when given, keeps the unchanging parts between frames.
void drawPong(gfx::Context& context, const PongGame& game, const PongScene& scene, const RunnerAppearance& look,
              PongPictures* pictures = nullptr);

// The x of the buddy's centre in court coordinates: under the cabinet icon of the fully open panel.
double pongBuddyCentreX(const PongScene& scene, double courtWidth);

}  // namespace lumetto
