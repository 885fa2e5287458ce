// The falling-blocks game on the game seam: its held keys, rotate and drop keys, clicks, frame step and slot.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "games/arcade/ArcadeSession.h"
#include "games/arcade/PictureRest.h"
#include "games/arcade/blocks/BlocksDrawing.h"
#include "games/arcade/blocks/BlocksGame.h"

namespace lumetto {

class BlocksSession final : public ArcadeSession<BlocksGame> {
public:
    static constexpr double contentHeight = 212;

    explicit BlocksSession(std::uint64_t seed) : ArcadeSession(seed) {}
    // The inset of the header row inside the notch band, which the preview lines up with.
    double headerInset() const;

    [[nodiscard]] bool keyDown(const KeyEvent& event) override;
    void mouseDown(Point point, Size size) override;
    void setLayoutWidth(double width) override { layoutWidth_ = width; }
    Size preferredSize() const override { return {layoutWidth_, contentHeight}; }
    void setNotchHeight(double height) override { notchHeight_ = height; }
    void tick(double dt, bool panelOpen) override;
    bool needsFrame() const override { return needsFrame_; }
    double restFor() const override;
    void draw(gfx::Context& context, Size size) const override;
    std::int64_t phase() const override { return std::max<std::int64_t>(game_.lines / 10, 0); }
    std::string accessibilitySummary() const override;

private:
    // What the picture is made of, as the drawing reads it; −1 for what does not show.
    struct Picture {
        Tetromino next = Tetromino::i;
        double previewInset = 0;
        std::vector<BlocksPictures::SettledCell> well;
        std::optional<BlocksGame::Piece> piece;
        double holdPulseTime = -1;
        std::vector<BlocksGame::Pop> pops;
        double bannerOpacity = -1;
        std::int64_t level = 0;
        friend bool operator==(const Picture&, const Picture&) = default;
    };
    Picture picture() const;

    void updateHeldInputs() override;

    double layoutWidth_ = 320;
    double notchHeight_ = 32;
    arcade::ShownPicture<Picture> shownPicture_;
    bool needsFrame_ = true;
    mutable BlocksPictures pictures_;
};

}  // namespace lumetto
