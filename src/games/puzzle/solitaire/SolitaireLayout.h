// Solitaire's card geometry for a given area width: the top row of stock, waste and foundations, and the seven
// fanned columns below it.
#pragma once

#include <cmath>
#include <cstdint>

#include "games/puzzle/solitaire/SolitaireGame.h"
#include "platform/base/Geometry.h"

namespace lumetto::solitaire {

struct Layout {
    static constexpr double margin = 8, gap = 6, rowGap = 12, faceUpFan = 16, faceDownFan = 3;

    double width, height;
    double cardWidth, cardHeight, pitch;

    Layout(Size size)
        : width(size.width),
          height(size.height),
          cardWidth((size.width - 2 * margin - 6 * gap) / 7),
          cardHeight(std::round(cardWidth * 1.42)),
          pitch(cardWidth + gap) {}

    // Stock and waste at slots 0 and 1, the foundations at 3 to 6; slot 2 stays empty.
    static int slotOf(std::int64_t pile) { return pile <= SolitaireGame::waste ? static_cast<int>(pile) : static_cast<int>(pile) + 1; }

    Rect topRowFrame(std::int64_t pile) const {
        return Rect(margin + pitch * slotOf(pile), height - margin - cardHeight, cardWidth, cardHeight);
    }

    // How far card `index` of a column lies below the column's first card.
    static double fan(const std::vector<SolitaireGame::Card>& column, std::int64_t index) {
        double offset = 0;
        const auto below = std::min<std::int64_t>(index, static_cast<std::int64_t>(column.size()) - 1);
        for (std::int64_t i = 0; i < below; ++i) {
            offset += column[static_cast<std::size_t>(i)].faceUp ? faceUpFan : faceDownFan;
        }
        return offset;
    }

    Rect columnFrame(const SolitaireGame::Board& board, std::int64_t pile, std::int64_t index) const {
        const auto& column = board.piles[static_cast<std::size_t>(pile)];
        const double k = static_cast<double>(pile - SolitaireGame::firstColumn);
        return Rect(margin + pitch * k, height - margin - 2 * cardHeight - rowGap - fan(column, index), cardWidth,
                    cardHeight);
    }

    // The frame of a card, or of the empty slot for index 0 of an empty pile.
    Rect cardFrame(const SolitaireGame::Board& board, std::int64_t pile, std::int64_t index) const {
        return pile < SolitaireGame::firstColumn ? topRowFrame(pile) : columnFrame(board, pile, index);
    }

    // Two card rows, the margins, the row gap and the deepest fan of the table.
    double preferredHeight(const SolitaireGame::Board& board) const {
        double deepest = 0;
        for (std::int64_t pile = SolitaireGame::firstColumn; pile <= SolitaireGame::lastColumn; ++pile) {
            const auto& column = board.piles[static_cast<std::size_t>(pile)];
            deepest = std::max(deepest, fan(column, static_cast<std::int64_t>(column.size()) - 1));
        }
        return 2 * cardHeight + 2 * margin + rowGap + deepest;
    }
};

}  // namespace lumetto::solitaire
