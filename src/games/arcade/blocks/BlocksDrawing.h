// The falling-blocks picture, and the brick colours and bevelled cell that the breakout picture shares.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "games/arcade/blocks/BlocksGame.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/KeptPicture.h"

namespace lumetto {

// The six brick colours, in row order.
const std::array<gfx::Color, 6>& brickPalette();
gfx::Color tetrominoColor(Tetromino kind);

// One cell lit from the top left and shaded at the bottom right, in rect rounded outwards to whole points.
void drawBlock(gfx::Context& context, gfx::Color color, const Rect& rect);

// The well's left edge in a view of that width: the 100-point well centred, halves rounded away from zero.
double blocksWellOriginX(double viewWidth);

// What the falling-blocks picture keeps between frames: the preview with its label, and the settled cells,
// which change only when a piece locks.
struct BlocksPictures {
    struct PreviewKey {
        Tetromino next = Tetromino::i;
        double inset = 0;
        friend bool operator==(const PreviewKey&, const PreviewKey&) = default;
    };
    struct SettledCell {
        std::int64_t x = 0, y = 0;
        Tetromino kind = Tetromino::i;
        friend bool operator==(const SettledCell&, const SettledCell&) = default;
    };
    gfx::KeptPictures<PreviewKey> preview{1, gfx::KeptLanding::wholePixels};
    gfx::KeptPictures<std::vector<SettledCell>> well{1, gfx::KeptLanding::wholePixels};
};
std::vector<BlocksPictures::SettledCell> settledCells(const BlocksGame& game);

// The whole screen from the bottom-left corner of its content area (212 points high): the next-piece preview
// with its label at `previewInset` from the left, the framed well, the ghost, the falling piece, row flashes
// and the phase banner. Changes nothing in the model; `pictures`, when given, keeps the unchanging parts between
// frames.
void drawBlocks(gfx::Context& context, const BlocksGame& game, double viewWidth, double previewInset,
                BlocksPictures* pictures = nullptr);

}  // namespace lumetto
