#include "games/arcade/blocks/BlocksDrawing.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <string_view>

#include "games/arcade/PhaseBanner.h"
#include "platform/gfx/Text.h"

namespace lumetto {

namespace {

constexpr double cellSize = 10;
constexpr double previewCellSize = 8;
constexpr double wellWidthPoints = BlocksGame::wellWidth * cellSize;
constexpr double wellHeightPoints = BlocksGame::wellHeight * cellSize;

constexpr std::array<gfx::Color, 7> pieceColors = {
    gfx::Color::rgb(0.45, 0.85, 0.95),  // i
    gfx::Color::rgb(0.95, 0.82, 0.3),   // o
    gfx::Color::rgb(0.7, 0.45, 0.9),    // t
    gfx::Color::rgb(0.5, 0.85, 0.55),   // s
    gfx::Color::rgb(0.88, 0.33, 0.24),  // z
    gfx::Color::rgb(0.45, 0.72, 0.95),  // j
    gfx::Color::rgb(0.93, 0.6, 0.2),    // l
};

Rect cellRect(const BlocksGame::Cell& c) {
    return Rect(static_cast<double>(c.x) * cellSize, static_cast<double>(c.y) * cellSize, cellSize, cellSize);
}

constexpr std::string_view previewLabel = "Next block";
gfx::Font previewLabelFont() { return gfx::Font::system(10, gfx::FontWeight::medium); }

struct PreviewLayout {
    std::array<BlocksGame::Cell, 4> cells;
    std::int64_t minX = 0, minY = 0, rows = 0;
};

PreviewLayout previewLayout(Tetromino kind) {
    PreviewLayout layout{BlocksGame::pieceCells(kind, 0, BlocksGame::Cell{0, 0})};
    std::int64_t maxY = layout.cells[0].y;
    layout.minX = layout.cells[0].x;
    layout.minY = layout.cells[0].y;
    for (const auto& c : layout.cells) {
        layout.minX = std::min(layout.minX, c.x);
        layout.minY = std::min(layout.minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    layout.rows = maxY - layout.minY + 1;
    return layout;
}

double labelY(const PreviewLayout& layout) { return static_cast<double>(layout.rows) * previewCellSize + 8; }

void drawPreview(gfx::Context& context, Tetromino kind, double inset) {
    const PreviewLayout layout = previewLayout(kind);
    for (const auto& c : layout.cells) {
        drawBlock(context, tetrominoColor(kind),
                  Rect(inset + static_cast<double>(c.x - layout.minX) * previewCellSize,
                       static_cast<double>(c.y - layout.minY) * previewCellSize + 2, previewCellSize, previewCellSize));
    }
    context.drawText(previewLabel, previewLabelFont(), gfx::Color::white(0.5), Point{inset, labelY(layout)});
}

// The preview's cells and label, rounded out with two points to spare for the label's ink.
Rect previewArea(Tetromino kind, double inset) {
    const PreviewLayout layout = previewLayout(kind);
    const gfx::TextMetrics m = gfx::measureText(previewLabel, previewLabelFont());
    const double x0 = std::floor(inset) - 2, x1 = std::ceil(inset + std::max(4 * previewCellSize, m.width)) + 2;
    return Rect(x0, 0, x1 - x0, std::ceil(labelY(layout) + m.height) + 2);
}

// The settled cells, in the well's coordinates and clipped to it; alpha pulses during the hold.
void drawSettledCells(gfx::Context& context, const BlocksGame& game, double alpha) {
    gfx::SavedState saved(context);
    context.clipToRect(Rect(0, 0, wellWidthPoints, wellHeightPoints));
    for (const auto& [cell, kind] : game.well)
        drawBlock(context, tetrominoColor(kind).multipliedAlpha(alpha), cellRect(cell));
}

}  // namespace

const std::array<gfx::Color, 6>& brickPalette() {
    static const std::array<gfx::Color, 6> palette = {
        gfx::Color::rgb(0.45, 0.72, 0.95), gfx::Color::rgb(0.5, 0.85, 0.55), gfx::Color::rgb(0.95, 0.82, 0.3),
        gfx::Color::rgb(0.93, 0.6, 0.2),   gfx::Color::rgb(0.88, 0.33, 0.24), gfx::Color::rgb(0.7, 0.45, 0.9),
    };
    return palette;
}

gfx::Color tetrominoColor(Tetromino kind) { return pieceColors[static_cast<std::size_t>(kind)]; }

void drawBlock(gfx::Context& context, gfx::Color color, const Rect& rect) {
    const double x0 = std::floor(rect.minX()), y0 = std::floor(rect.minY());
    const double x1 = std::ceil(rect.maxX()), y1 = std::ceil(rect.maxY());
    const double w = x1 - x0, h = y1 - y0;
    const gfx::Color light = color.blended(0.38, gfx::Color::white().withAlpha(color.alpha));
    const gfx::Color dark = color.blended(0.42, gfx::Color::black(color.alpha));
    context.fillRect(Rect(x0, y0, w, h), color);
    context.fillRect(Rect(x0, y1 - 1, w - 1, 1), light);
    context.fillRect(Rect(x0, y0 + 1, 1, h - 2), light);
    context.fillRect(Rect(x0 + 1, y0, w - 1, 1), dark);
    context.fillRect(Rect(x1 - 1, y0, 1, h - 1), dark);
    context.fillRect(Rect(x0, y0, 1, 1), dark);
    context.fillRect(Rect(x1 - 1, y1 - 1, 1, 1), dark);
}

double blocksWellOriginX(double viewWidth) { return std::round((viewWidth - wellWidthPoints) / 2); }

std::vector<BlocksPictures::SettledCell> settledCells(const BlocksGame& game) {
    std::vector<BlocksPictures::SettledCell> cells;
    cells.reserve(game.well.size());
    for (const auto& [cell, kind] : game.well) cells.push_back({cell.x, cell.y, kind});
    return cells;
}

void drawBlocks(gfx::Context& context, const BlocksGame& game, double viewWidth, double previewInset,
                BlocksPictures* pictures) {
    gfx::SavedState outer(context);
    context.translate(0, 6);
    auto preview = [&](gfx::Context& c) { drawPreview(c, game.next, previewInset); };
    if (pictures) {
        pictures->preview.draw(context, previewArea(game.next, previewInset),
                               BlocksPictures::PreviewKey{game.next, previewInset}, preview);
    } else {
        preview(context);
    }
    context.translate(blocksWellOriginX(viewWidth), 0);

    context.setLineWidth(0.5);
    context.stroke(gfx::Path::roundedRect(Rect(-1.75, -1.75, wellWidthPoints + 3.5, wellHeightPoints + 3.5), 4),
                   gfx::Color::white(0.3));
    // A 3 Hz pulse of the settled cells during the pause after a lost life.
    const double alpha =
        game.holdTimer > 0 ? 0.55 + 0.45 * (0.5 + 0.5 * std::sin(6 * std::numbers::pi * game.time)) : 1.0;
    auto settled = [&](gfx::Context& c) { drawSettledCells(c, game, alpha); };
    if (pictures && alpha == 1 && !game.well.empty()) {
        // The rows up to the highest settled cell; what lies above the well is clipped.
        const std::int64_t top = std::prev(game.well.end())->first.y + 1;
        const double height = static_cast<double>(std::clamp<std::int64_t>(top, 1, BlocksGame::wellHeight)) * cellSize;
        pictures->well.draw(context, Rect(0, 0, wellWidthPoints, height), settledCells(game), settled);
    } else {
        settled(context);
    }
    {
        gfx::SavedState clipped(context);
        context.clipToRect(Rect(0, 0, wellWidthPoints, wellHeightPoints));
        if (game.piece) {
            const gfx::Color color = tetrominoColor(game.piece->kind);
            if (const auto ghost = game.dropPosition(); ghost && *ghost != *game.piece) {
                for (const auto& c : BlocksGame::pieceCells(*ghost))
                    context.fillRect(cellRect(c).insetBy(1, 1), color.multipliedAlpha(0.18));
            }
            for (const auto& c : BlocksGame::pieceCells(*game.piece)) drawBlock(context, color, cellRect(c));
        }
        for (const BlocksGame::Pop& pop : game.pops) {
            context.fillRect(Rect(0, static_cast<double>(pop.row) * cellSize, wellWidthPoints, cellSize),
                             gfx::Color::white(1, 0.9 * (1 - pop.age / 0.12)));
        }
    }
    drawPhaseBanner(context, game.phaseBannerAge, game.level() + 1, Point{50, 108});
}

}  // namespace lumetto
