// Breakout on the game seam: the left and right keys, the pointer, the court the host sizes and the last-life
// glow.
#pragma once

#include <optional>
#include <vector>

#include "games/arcade/CourtSession.h"
#include "games/arcade/PictureRest.h"
#include "games/arcade/breakout/BreakoutDrawing.h"
#include "games/arcade/breakout/BreakoutGame.h"

namespace lumetto {

class BreakoutSession final : public CourtSession<BreakoutGame> {
public:
    static constexpr double contentHeight = 166;
    static constexpr double courtHeight = 120;

    explicit BreakoutSession(std::uint64_t seed);

    void mouseDown(Point point, Size size) override;
    void mouseMoved(Point point, Size size) override;
    Size preferredSize() const override { return {layoutWidth_, contentHeight}; }
    void tick(double dt, bool panelOpen) override;
    bool needsFrame() const override { return needsFrame_; }
    double restFor() const override;
    void draw(gfx::Context& context, Size size) const override;
    std::int64_t phase() const override { return game_.board(); }
    std::string accessibilitySummary() const override;

private:
    // What the picture and the glow are made of, as the drawing reads them; −1 for what does not show.
    struct Picture {
        BreakoutWallKey wall;
        std::vector<BreakoutGame::Pop> pops;
        Rect paddle, ball;
        double servePulseTime = -1;
        double bannerOpacity = -1;
        std::int64_t board = 0;
        double glowStrength = -1;
        friend bool operator==(const Picture&, const Picture&) = default;
    };
    Picture picture() const;

    // The pointer's x on the court, which is centred in the game area.
    double courtX(Point point, Size size) const { return point.x - (size.width - game_.court.width) / 2; }

    arcade::ShownPicture<Picture> shownPicture_;
    bool needsFrame_ = true;
    mutable BreakoutPictures pictures_;
};

}  // namespace lumetto
