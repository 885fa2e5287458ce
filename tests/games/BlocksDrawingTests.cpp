/*
 * Draws the blocks game into an image in memory and reads single pixels back to check colours,
 * opacity and clipping. Most tests put the game into a chosen state by writing its fields
 * directly, draw once through Screen and then sample well cells by column and row, with y growing
 * upwards. Fonts are pinned before the first test because the screen also draws a text label.
 * Colours are compared with a small tolerance to allow for rounding and blending.
 */
#include <gtest/gtest.h>

#include "games/arcade/blocks/BlocksDrawing.h"
#include "platform/gfx/ImageSurface.h"
#include "support/Fonts.h"

namespace lumetto {
namespace {

using Cell = BlocksGame::Cell;

// The blocks screen's 212-point content area of a 320-point view: the well's bottom-left corner lies at
// (110, 6).
struct Screen {
    explicit Screen(double scale = 1) : surface(Size{320, 212}, scale) {}
    gfx::ImageSurface surface;
    BlocksGame game{4};

    void draw() {
        // The context lives only inside draw(), so drawing has ended before a test reads a pixel.
        gfx::Context context = surface.context();
        drawBlocks(context, game, 320, 8);
    }
    // The middle of the pixel of well cell (x, y) at offset (dx, dy) points from the cell's corner.
    gfx::Pixel cell(int x, int y, double dx = 5, double dy = 5) const {
        // Cells are 10 points wide and high: cell (4, 10) is sampled at (155, 111). The usual
        // offset of 5 hits the flat middle, away from the light and dark edges.
        return surface.pixelAt(Point{110 + x * 10 + dx, 6 + y * 10 + dy});
    }
};

gfx::Pixel pixelOf(gfx::Color c) {
    auto channel = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
    return gfx::Pixel{channel(c.red), channel(c.green), channel(c.blue), channel(c.alpha)};
}

bool near(const gfx::Pixel& a, const gfx::Pixel& b, int tolerance = 2) {
    // The subtraction is done in int, so a darker first pixel gives a negative difference and
    // doesn't wrap.
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

class BlocksDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lumetto::testing::pinFonts(); }
};

TEST_F(BlocksDrawing, WellOriginRoundsHalvesUp) {
    // The well is 100 points wide and centred: 320 leaves 220, half of which is 110. For 321 the
    // half is 110.5, which goes up to 111.
    EXPECT_EQ(blocksWellOriginX(320), 110);
    EXPECT_EQ(blocksWellOriginX(321), 111);
    EXPECT_EQ(blocksWellOriginX(100), 0);
}

TEST_F(BlocksDrawing, BlockIsLitTopLeftAndShadedBottomRight) {
    for (double scale : {1.0, 2.0}) {
        gfx::ImageSurface surface(Size{12, 12}, scale);
        const gfx::Color c = brickPalette()[2];
        {
            gfx::Context context = surface.context();
            // Rounded outwards to (1, 1, 10, 10).
            drawBlock(context, c, Rect(1.4, 1.4, 9.2, 9.2));
        }
        // Adding 0.5 samples the middle of a one-point square. The edges 1.4 and 10.6 round
        // outwards to 1 and 11, so squares 1 to 10 are painted while 0 and 11 stay empty.
        auto at = [&](double x, double y) { return surface.pixelAt(Point{x + 0.5, y + 0.5}); };
        const gfx::Pixel light = pixelOf(c.blended(0.38, gfx::Color::white()));
        const gfx::Pixel dark = pixelOf(c.blended(0.42, gfx::Color::black()));
        EXPECT_TRUE(near(at(5, 5), pixelOf(c))) << scale;
        EXPECT_TRUE(near(at(4, 10), light)) << "top row " << scale;
        EXPECT_TRUE(near(at(1, 5), light)) << "left column " << scale;
        EXPECT_TRUE(near(at(5, 1), dark)) << "bottom row " << scale;
        EXPECT_TRUE(near(at(10, 5), dark)) << "right column " << scale;
        // Light and dark edges meet at this corner and at the top-right one, and dark wins at
        // both.
        EXPECT_TRUE(near(at(1, 1), dark)) << "bottom-left corner " << scale;
        EXPECT_TRUE(near(at(10, 10), dark)) << "top-right corner " << scale;
        EXPECT_EQ(at(0, 5).alpha, 0) << scale;
        EXPECT_EQ(at(11, 5).alpha, 0) << scale;
    }
}

TEST_F(BlocksDrawing, SettledCellsGhostAndPiece) {
    for (double scale : {1.0, 2.0}) {
        Screen screen(scale);
        screen.game.newGame();
        screen.game.well[Cell{0, 0}] = Tetromino::z;
        // The piece hangs ten rows above an empty floor, so its ghost lands in columns 4 and 5 of
        // the lowest rows.
        screen.game.piece = BlocksGame::Piece{Tetromino::o, 0, Cell{4, 10}};
        screen.draw();
        EXPECT_TRUE(near(screen.cell(0, 0), pixelOf(tetrominoColor(Tetromino::z)))) << scale;
        EXPECT_TRUE(near(screen.cell(4, 10), pixelOf(tetrominoColor(Tetromino::o)))) << scale;
        // The ghost on the floor: a flat 8-point square at 18 %, inset one point.
        const gfx::Pixel ghost = screen.cell(4, 0);
        EXPECT_NEAR(ghost.alpha, 0.18 * 255, 2) << scale;
        // Half a point from the cell's edge is still inside the one-point margin, so nothing is
        // painted there.
        EXPECT_EQ(screen.cell(4, 0, 0.5, 5).alpha, 0) << "the inset " << scale;
        // The piece is two cells wide, so column 6 lies just outside the ghost.
        EXPECT_EQ(screen.cell(6, 0).alpha, 0) << scale;
    }
}

TEST_F(BlocksDrawing, NoGhostUnderARestingPiece) {
    Screen screen;
    screen.game.newGame();
    // On row 0 the piece is already where it would land, so its own colour must show there
    // undimmed.
    screen.game.piece = BlocksGame::Piece{Tetromino::o, 0, Cell{4, 0}};
    screen.draw();
    EXPECT_TRUE(near(screen.cell(4, 0), pixelOf(tetrominoColor(Tetromino::o))));
}

TEST_F(BlocksDrawing, FlashesFadeAndTheHoldPulses) {
    struct Case {
        double age;
        double alpha;
    };
    for (const auto& c : {Case{0, 0.9}, Case{0.06, 0.45}}) {
        Screen screen;
        // Without a piece there is no ghost either, and the sampled pixel shows the flash alone.
        screen.game.piece.reset();
        screen.game.pops = {BlocksGame::Pop{3, c.age}};
        screen.draw();
        EXPECT_NEAR(screen.cell(7, 3).alpha, c.alpha * 255, 2) << c.age;
        // Red reads 255 even at 45 % opacity: pixelAt() gives the colour with the opacity divided
        // out. A premultiplied value would be about 115.
        EXPECT_EQ(screen.cell(7, 3).red, 255) << c.age;
    }
    // During the hold after a lost life the cells pulse between 55 % and full; at time 0 they are at 77.5 %.
    Screen held;
    held.game.piece.reset();
    held.game.well[Cell{2, 0}] = Tetromino::i;
    // Any time above 0 turns the pulse on. Its phase comes from the game's clock, still at 0 here,
    // which is the middle between 55 % and 100 %.
    held.game.holdTimer = 0.5;
    held.draw();
    EXPECT_NEAR(held.cell(2, 0).alpha, 0.775 * 255, 2);
    held.game.holdTimer = 0;
    // A new surface, so the half-clear cell of the first picture can't add to the opacity of the
    // second.
    held.surface = gfx::ImageSurface(Size{320, 212});
    held.draw();
    EXPECT_EQ(held.cell(2, 0).alpha, 255) << "opaque without a hold";
}

TEST_F(BlocksDrawing, CellsAboveTheWellAreClipped) {
    Screen screen;
    // Turned upright, the piece stands two columns right of its own origin, so -2 puts it in
    // column 0. It reaches from row 16 past the top of the well.
    screen.game.piece = BlocksGame::Piece{Tetromino::i, 1, Cell{-2, 16}};
    screen.draw();
    EXPECT_GT(screen.cell(0, 17).alpha, 0);
    // The sample lies at y = 189, still inside the 212-point surface, so an empty pixel here comes
    // from clipping and not from the edge of the image.
    EXPECT_EQ(screen.cell(0, 18, 5, 3).alpha, 0) << "row 18 starts above the well's 180 points";
}

TEST_F(BlocksDrawing, PreviewAndLabelSitOverTheWellsLeft) {
    // An i piece previews as one row of four 8-point cells from x = 8, 2 points up; its label starts at
    // y = 16 (22 in the view).
    Screen screen;
    screen.game.next = Tetromino::i;
    screen.draw();
    for (int n = 0; n < 4; ++n) {
        // The samples are the cell centres at x = 12, 20, 28 and 36.
        EXPECT_TRUE(near(screen.surface.pixelAt(Point{8.0 + n * 8 + 4, 6 + 2 + 4}),
                         pixelOf(tetrominoColor(Tetromino::i))))
            << n;
    }
    // Eight points higher, where a second row of cells would have its centre.
    EXPECT_EQ(screen.surface.pixelAt(Point{8 + 4, 6 + 2 + 12}).alpha, 0) << "one row high";
    // Counting painted pixels shows that text is there without depending on the exact shape of the
    // letters.
    int labelPixels = 0;
    for (int y = 22; y < 40; ++y)
        for (int x = 8; x < 80; ++x)
            if (screen.surface.pixelAt(Point{x + 0.5, y + 0.5}).alpha > 0) ++labelPixels;
    EXPECT_GT(labelPixels, 40) << "\"Next block\"";
}

}  // namespace
}  // namespace lumetto
