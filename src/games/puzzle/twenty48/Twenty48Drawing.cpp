/*
 * Paints the 4 by 4 board and picks the tiles' colours and labels. A settled board is drawn as one
 * kept picture, keyed by what it shows. While tiles move, the empty board comes from its own kept
 * picture and each tile is painted over it at its current place, scale and opacity, reusing kept
 * tiles or labels. All painting shares one Layout, computed from the width alone.
 */
#include "games/puzzle/twenty48/Twenty48Drawing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "motion/Motion.h"
#include "games/puzzle/twenty48/Twenty48Game.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/KeptPicture.h"

namespace lumetto {

namespace {

constexpr gfx::Color highestColor = gfx::Color::rgb(0.89, 0.39, 0.15);
constexpr gfx::Color plainLabelColor = gfx::Color::rgb(0.97, 0.90, 0.77);
constexpr gfx::Color boardColor = gfx::Color::white(0.1);
constexpr gfx::Color emptyCellColor = gfx::Color::white(0.14);

// By exponent from 2 upwards, repeating after 2048.
constexpr std::array<gfx::Color, 11> palette{
    gfx::Color::rgb(0.24, 0.24, 0.23), gfx::Color::rgb(0.40, 0.34, 0.17), gfx::Color::rgb(0.48, 0.23, 0.18),
    gfx::Color::rgb(0.56, 0.37, 0.14), gfx::Color::rgb(0.55, 0.25, 0.12), gfx::Color::rgb(0.43, 0.17, 0.26),
    gfx::Color::rgb(0.35, 0.24, 0.43), gfx::Color::rgb(0.22, 0.31, 0.44), gfx::Color::rgb(0.16, 0.36, 0.34),
    gfx::Color::rgb(0.32, 0.36, 0.19), gfx::Color::rgb(0.48, 0.34, 0.24),
};

constexpr double boardInset = 8, cellInset = 4, cellGap = 6;
constexpr double boardRadius = 10, cellRadius = 6;

// Gives the power of two of a tile: 2048 needs 12 bits, so the result is 11.
int exponentOf(std::int64_t value) { return std::bit_width(static_cast<std::uint64_t>(value)) - 1; }

// The board's geometry for an area of width w, in the area's coordinates (y up, row 0 at the top).
struct Layout {
    double side, cell, pitch;

    // A width of 320 gives a side of 302, cells of (302 - 8 - 18) / 4 = 69 and a pitch of 75. At a
    // width of 44 or less the cell is zero or negative, which the painters test before drawing
    // cells.
    explicit Layout(double width)
        : side(std::max(width - 18, 0.0)),  // 8 points of margin on the left, 10 on the right
          cell((side - 2 * cellInset - 3 * cellGap) / 4),
          pitch(cell + cellGap) {}

    Rect board() const { return Rect(boardInset, boardInset, side, side); }
    // Takes fractions, so a sliding tile can lie between cells. Rows count downwards while y grows
    // upwards, hence the subtraction: with a cell of 69, row 0 starts at y 237 and row 3 at y 12.
    Rect cellRect(double column, double row) const {
        return Rect(boardInset + cellInset + pitch * column, boardInset + side - cellInset - cell - pitch * row, cell,
                    cell);
    }
};

void paintLabel(gfx::Context& context, std::int64_t value, const Rect& rect, bool isHighest,
                gfx::KeptPictures<Twenty48Game::TileKey>* labels) {
    const std::string label = twenty48::tileLabel(value);
    const double cell = rect.width();
    // The last term shrinks long labels to fit the tile. In a cell of 69, three digits reach the
    // cap of 28, four get 1.5 * 69 / 4 = 25.875 and five get 20.7.
    const double size = std::min({28.0, 0.42 * cell, 1.5 * cell / static_cast<double>(label.size())});
    const gfx::Font font = gfx::Font::monospacedDigitSystem(size, gfx::FontWeight::semibold);
    const gfx::TextMetrics metrics = gfx::measureText(label, font);
    // Whole points keep the digits crisp while the tile slides.
    const Point origin{std::round(rect.midX() - metrics.width / 2), std::round(rect.midY() - metrics.height / 2)};
    const auto paint = [&](gfx::Context& c) { c.drawText(label, font, twenty48::labelColor(isHighest), origin); };
    if (!labels) {
        paint(context);
        return;
    }
    // The ink may reach beyond the line box.
    const Rect lineBox(origin.x, origin.y, metrics.width, metrics.height);
    const Rect& ink = metrics.inkBounds;
    const Rect area = lineBox.unionWith(
        Rect(origin.x + ink.minX(), origin.y + metrics.descent + ink.minY(), ink.width(), ink.height()));
    // The key holds what shapes the label, namely text, colour and size, but not its position, so
    // one picture serves a tile all along its slide.
    labels->draw(context, area, Twenty48Game::TileKey{value, isHighest, cell}, paint);
}

// With `pictures`, a tile at rest in its cell is copied whole and a moving one has its label copied.
void drawTile(gfx::Context& context, std::int64_t value, const Rect& rect, bool isHighest,
              Twenty48Game::TilePictures* pictures = nullptr, bool still = false) {
    if (value < 1) return;
    // Passes no label pictures, so the label is painted straight into the tile's own picture
    // instead of being kept a second time.
    const auto paint = [&](gfx::Context& c) {
        c.fillRoundedRect(rect, cellRadius, twenty48::tileColor(value, isHighest));
        paintLabel(c, value, rect, isHighest, nullptr);
    };
    if (pictures && still) {
        pictures->tiles.draw(context, rect, Twenty48Game::TileKey{value, isHighest, rect.width()}, paint);
        return;
    }
    context.fillRoundedRect(rect, cellRadius, twenty48::tileColor(value, isHighest));
    paintLabel(context, value, rect, isHighest, pictures ? &pictures->labels : nullptr);
}

}  // namespace

namespace twenty48 {

gfx::Color tileColor(std::int64_t value, bool isHighest) {
    if (isHighest) return highestColor;
    // Value 2 has exponent 1 and takes entry 0, 2048 takes entry 10, and 4096 wraps back to 0.
    // Adding 11 before the second remainder keeps the index from going negative for value 1, whose
    // exponent is 0.
    const int entry = ((exponentOf(value) - 1) % 11 + 11) % 11;
    return palette[static_cast<std::size_t>(entry)];
}

gfx::Color labelColor(bool isHighest) { return isHighest ? gfx::Color::white() : plainLabelColor; }

std::string tileLabel(std::int64_t value) {
    // 65536 is the last value written out; 131072 becomes "2^17", so labels stay short enough to
    // read.
    if (value <= 65536) return std::to_string(value);
    return "2^" + std::to_string(exponentOf(value));
}

}  // namespace twenty48

namespace {

void paintBoard(gfx::Context& context, const Layout& layout) {
    context.fillRoundedRect(layout.board(), boardRadius, boardColor);
    // A board too narrow for its gaps has no room for cells.
    if (!(layout.cell > 0)) return;
    for (int i = 0; i < 16; ++i) {
        context.fillRoundedRect(layout.cellRect(i % 4, i / 4), cellRadius, emptyCellColor);
    }
}

void paintTiles(gfx::Context& context, const Layout& layout, const Twenty48Game& game, bool reducingMotion,
                Twenty48Game::TilePictures* pictures = nullptr) {
    if (!(layout.cell > 0)) return;
    if (game.state() == GameState::idle) {
        // Before a game starts, two sample tiles stand in column 0, row 0 and column 2, row 2,
        // both in the highlight colour.
        for (int index : {0, 10}) drawTile(context, 2, layout.cellRect(index % 4, index / 4), true);
        return;
    }

    // Compared with each tile's value below, so all tiles that share this value are highlighted,
    // not just one.
    const std::int64_t highest = game.score();
    // Tile opacities multiply whatever fade the host is drawing the game with.
    const double baseAlpha = context.globalAlpha();
    // With reduced motion each group is drawn once, with its own value and in its own cell,
    // ignoring the positions and scales of its tiles. The faintest tile sets the opacity, so a
    // change shows as a fade.
    if (reducingMotion) {
        for (const auto& group : game.motion().groups) {
            double alpha = 1;
            if (!group.tiles.empty()) {
                alpha = std::min_element(group.tiles.begin(), group.tiles.end(), [](const auto& a, const auto& b) {
                            return a.opacity < b.opacity;
                        })->opacity;
            }
            gfx::SavedState tileState(context);
            context.setGlobalAlpha(baseAlpha * alpha);
            const auto index = group.index;
            drawTile(context, group.value,
                     layout.cellRect(static_cast<double>(index % 4), static_cast<double>(index / 4)),
                     group.value == highest, pictures, true);
        }
        return;
    }
    for (const auto& tile : game.motion().allTiles()) {
        gfx::SavedState tileState(context);
        context.setGlobalAlpha(baseAlpha * tile.opacity);
        const Rect rect = layout.cellRect(tile.x.value, tile.y.value);
        // Scales about the tile's centre by moving the origin there and back; without the two
        // translations the tile would drift towards or away from the context's origin.
        if (tile.scale.value != 1) {
            context.translate(rect.midX(), rect.midY());
            context.scale(tile.scale.value, tile.scale.value);
            context.translate(-rect.midX(), -rect.midY());
        }
        // Only the position counts: a tile growing in its cell is still "still", and its whole
        // picture is drawn through the scaled context.
        const bool still = tile.x.value == tile.x.target && tile.y.value == tile.y.target;
        drawTile(context, tile.value, rect, tile.value == highest, pictures, still);
    }
}

}  // namespace

std::vector<std::int64_t> Twenty48Game::restingPictureKey() const {
    // The idle flag separates the sample tiles from a real board, and the score is included
    // because it decides which tiles are highlighted. A running game with score 8 and one tile of
    // 8 in cell 5 gives 0, 8, 5, 8.
    std::vector<std::int64_t> key{state_ == GameState::idle, score()};
    for (const auto& group : motion_.groups) key.insert(key.end(), {group.index, group.tiles.front().value});
    return key;
}

void Twenty48Game::draw(gfx::Context& context, Size size) const {
    gfx::SavedState saved(context);
    const Layout layout(size.width);
    // Resting tiles sit in their cells at full size and opacity, with or without the motion wish: the picture
    // depends only on their values.
    if (motion_.isSettled()) {
        restingPicture_.draw(context, layout.board(), restingPictureKey(), [&](gfx::Context& c) {
            paintBoard(c, layout);
            paintTiles(c, layout, *this, false);
        });
        return;
    }
    // The constant key suffices because the empty board's look depends on nothing but its frame.
    boardPicture_.draw(context, layout.board(), 0, [&](gfx::Context& c) { paintBoard(c, layout); });
    paintTiles(context, layout, *this, reducingMotion(), &tilePictures_);
}

}  // namespace lumetto
