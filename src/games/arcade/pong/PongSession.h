// Pong on the game seam: the up and down keys, the pointer, the court the host sizes, the buddy that follows
// the paddle and the glows of the last life and of a long rally.
#pragma once

#include "games/arcade/CourtSession.h"
#include "games/arcade/pong/PongGame.h"

namespace lumetto {

class PongSession final : public CourtSession<PongGame> {
public:
    static constexpr double contentHeight = 142;
    static constexpr double courtHeight = 96;

    explicit PongSession(std::uint64_t seed);

    // The buddy's y, easing after the player's paddle.
    double buddyY() const { return buddyY_; }

    void mouseDown(Point point, Size size) override;
    void mouseMoved(Point point, Size size) override;
    Size preferredSize() const override { return {layoutWidth_, contentHeight}; }
    void setNotchHeight(double height) override { notchHeight_ = height; }
    void tick(double dt, bool panelOpen) override;
    void draw(gfx::Context& context, Size size) const override;
    std::optional<DangerGlow> dangerGlow() const override;
    std::int64_t phase() const override { return game_.phase(); }
    std::string accessibilitySummary() const override;

private:
    double buddyY_ = 48;
    double notchHeight_ = 32;
};

}  // namespace lumetto
