// Pong on the game seam: the up and down keys, the pointer, the court the host sizes, the buddy that follows
// the paddle and the glows of the last life and of a long rally.
#pragma once

#include <optional>

#include "games/arcade/CourtSession.h"
#include "games/arcade/PictureRest.h"
#include "games/arcade/pong/PongDrawing.h"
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
    bool needsFrame() const override { return needsFrame_; }
    double restFor() const override;
    void draw(gfx::Context& context, Size size) const override;
    std::optional<DangerGlow> dangerGlow() const override;
    std::int64_t phase() const override { return game_.phase(); }
    std::string accessibilitySummary() const override;

private:
    // What the picture and the glow are made of, as the drawing reads them; −1 for what does not show.
    struct Picture {
        Size court;
        std::int64_t lives = 0;
        RunnerAppearance look;
        double notchHeight = 0;
        Rect player, opponent, ball;
        double servePulseTime = -1;
        bool serveHint = false;
        double serveDirection = 0;
        double buddySquash = 0, buddyHop = -1, buddyY = 0;
        bool eyesShut = false;
        double bannerOpacity = -1;
        std::int64_t phase = 0;
        double rallyOpacity = -1;
        gfx::Color glowColor;
        double glowStrength = -1;
        friend bool operator==(const Picture&, const Picture&) = default;
    };
    Picture picture() const;

    double buddyY_ = 48;
    double notchHeight_ = 32;
    arcade::ShownPicture<Picture> shownPicture_;
    bool needsFrame_ = true;
    mutable PongPictures pictures_;
};

}  // namespace lumetto
