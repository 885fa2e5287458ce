// Solitaire's preferred size, clicks and picture; the cards are drawn here, ranks, suits and backs alike.
#include "games/puzzle/solitaire/SolitaireGame.h"
#include "games/puzzle/solitaire/SolitaireLayout.h"
#include "platform/gfx/Context.h"

namespace lumetto {

namespace {

using solitaire::Layout;
using Card = SolitaireGame::Card;

constexpr gfx::Color lightText = gfx::Color::rgb(0.97, 0.91, 0.79);
constexpr gfx::Color redText = gfx::Color::rgb(1.0, 0.43, 0.34);
constexpr gfx::Color accent = gfx::Color::fromRgb255(224, 85, 39);
constexpr gfx::Color cardOutline = gfx::Color::white(0.32);
constexpr gfx::Color faceColor = gfx::Color::white(0.125);
constexpr gfx::Color selectedFaceColor = gfx::Color::white(0.22);
constexpr gfx::Color backColor = gfx::Color::rgb(0.2, 0.155, 0.115);
constexpr gfx::Color backBorder = gfx::Color::rgb(0.49, 0.35, 0.18);
constexpr gfx::Color slotFill = gfx::Color::white(0.035);
constexpr gfx::Color slotOutline = gfx::Color::white(0.16);
constexpr gfx::Color slotSymbol = gfx::Color::white(0.24);
constexpr double radius = 4;
constexpr double thinLine = 0.65, thickLine = 1.5;

void outlined(gfx::Context& context, const Rect& frame, gfx::Color fill, gfx::Color outline, double lineWidth) {
    const Rect body = frame.insetBy(lineWidth / 2, lineWidth / 2);
    context.fillRoundedRect(body, radius, fill);
    // The saved state ends with this function, so the line width set here does not leak into later
    // drawing.
    gfx::SavedState saved(context);
    context.setLineWidth(lineWidth);
    context.stroke(gfx::Path::roundedRect(body, radius), outline);
}

void centredSymbol(gfx::Context& context, const std::string& symbol, double size, gfx::Color color, const Rect& r) {
    const gfx::Font font = gfx::Font::system(size, gfx::FontWeight::semibold);
    const gfx::TextMetrics metrics = gfx::measureText(symbol, font);
    context.drawText(symbol, font, color, {r.midX() - metrics.width / 2, r.midY() - metrics.height / 2});
}

void drawEmptySlot(gfx::Context& context, const Layout& layout, std::int64_t pile, bool cursorHere) {
    // An empty board is enough here, since the pile has no cards that could shift the frame of
    // index 0.
    const Rect frame = layout.cardFrame({}, pile, 0);
    outlined(context, frame, slotFill, cursorHere ? accent : slotOutline, cursorHere ? thickLine : thinLine);
    // A hint only: any ace may start any foundation.
    static constexpr std::array<const char*, 6> symbols{"\u21BB", "", "\u2660", "\u2665", "\u2666", "\u2663"};
    // The pile test has to come first: symbols has one entry for each of the six piles before the
    // columns, and a column number would read past its end.
    if (pile < SolitaireGame::firstColumn && *symbols[static_cast<std::size_t>(pile)] != '\0') {
        centredSymbol(context, symbols[static_cast<std::size_t>(pile)], 0.6 * layout.cardWidth, slotSymbol, frame);
    }
}

void drawCard(gfx::Context& context, const Layout& layout, const Card& card, const Rect& frame, bool highlighted,
              bool selected, bool isTop, bool showsBack) {
    const double lineWidth = highlighted ? thickLine : thinLine;
    // Face down wins over selected, so a hidden card keeps the back color whatever the flags say.
    const gfx::Color fill = !card.faceUp ? backColor : selected ? selectedFaceColor : faceColor;
    outlined(context, frame, fill, highlighted ? accent : cardOutline, lineWidth);
    const double cw = layout.cardWidth;
    if (card.faceUp) {
        const gfx::Color text = card.isRed() ? redText : lightText;
        const std::string label = SolitaireGame::rankLabel(card.rank) + SolitaireGame::suitSymbol(card.suit);
        // The label grows with the card up to 11.5 points: a card 30 wide gets 9, one 50 wide gets
        // 11.5 instead of 15.
        const gfx::Font font = gfx::Font::monospacedDigitSystem(std::min(0.3 * cw, 11.5), gfx::FontWeight::semibold);
        const Rect ink = gfx::measureText(label, font).inkBounds;
        // The glyphs themselves, not the line box, sit 4 points in from the card's left and top edges.
        context.drawTextAtBaseline(label, font, text, {frame.minX() + 4 - ink.minX(), frame.maxY() - 4 - ink.maxY()});
        // Covered cards in a column show little more than their label, so the large suit is kept
        // for the top card. Its box is 17 shorter than the card and raised by 2, which puts the
        // symbol 6.5 below the card's middle, clear of the label.
        if (isTop) {
            centredSymbol(context, SolitaireGame::suitSymbol(card.suit), 0.62 * cw, text,
                          Rect(frame.x(), frame.y() + 2, cw, frame.height() - 17));
        }
        return;
    }
    // A covered face-down card stays plain; the inner border and the diamond would be hidden by
    // the cards above it.
    if (!showsBack) return;
    const Rect inner = frame.insetBy(3, 3).insetBy(thinLine / 2, thinLine / 2);
    {
        gfx::SavedState saved(context);
        context.setLineWidth(thinLine);
        context.stroke(gfx::Path::roundedRect(inner, radius), backBorder);
    }
    centredSymbol(context, "\u25C6", 0.42 * cw, lightText, frame);
}

}  // namespace

// The width is fixed and the height is what is being asked for, so the layout gets 0 for it. The
// answer depends on the cards on the board and can change as the columns do.
Size SolitaireGame::preferredSize() const {
    const Layout layout({layoutWidth, 0});
    return {layoutWidth, layout.preferredHeight(board_)};
}

void SolitaireGame::handleClick(Point point, Size size) {
    // PuzzleSession::mouseDown checks only the vertical range, so a point left or right of the
    // area is turned away here.
    if (!Rect(0, 0, size.width, size.height).contains(point)) return;
    // The click that starts a game is used up by it; otherwise the same click could also pick or
    // draw a card from the fresh deal.
    if (state_ == GameState::idle) {
        start();
        return;
    }
    if (state_ != GameState::running) return;
    const Layout layout(size);
    for (std::int64_t pile = lastColumn; pile >= stock; --pile) {
        const auto& cards = board_.piles[static_cast<std::size_t>(pile)];
        // Above the columns only the top card can be hit. An empty pile offers index 0, which
        // select accepts, so a held card can be dropped on an empty foundation or column.
        if (cards.empty() || pile < firstColumn) {
            const std::int64_t index = cards.empty() ? 0 : static_cast<std::int64_t>(cards.size()) - 1;
            if (layout.cardFrame(board_, pile, index).contains(point)) {
                select(pile, index);
                return;
            }
            continue;
        }
        // Fanned cards overlap: the upper card takes the click.
        for (auto index = static_cast<std::int64_t>(cards.size()) - 1; index >= 0; --index) {
            if (layout.columnFrame(board_, pile, index).contains(point)) {
                select(pile, index);
                return;
            }
        }
    }
}

// Lists what the table's look depends on besides its size: the cursor, the held position (-1 when
// there is none) and the cards pile by pile. Each pile's length goes before its cards, so the same
// cards split differently give another key. Anything new that paintTable reads from the game
// belongs here too.
std::vector<std::int64_t> SolitaireGame::pictureKey() const {
    std::vector<std::int64_t> key{cursor_.pile, cursor_.index, held_ ? held_->pile : -1, held_ ? held_->index : -1};
    for (const auto& pile : board_.piles) {
        key.push_back(static_cast<std::int64_t>(pile.size()));
        // Suit and rank together reach at most 3 + 4 * 13 = 55, so adding 64 for face up never
        // collides with another card. The queen of hearts, suit 1 and rank 12, is 49 face down and
        // 113 face up.
        for (const Card& card : pile) key.push_back(card.suit + 4 * card.rank + (card.faceUp ? 64 : 0));
    }
    return key;
}

void SolitaireGame::draw(gfx::Context& context, Size size) const {
    table_.draw(context, Rect(0, 0, size.width, size.height), pictureKey(),
                [&](gfx::Context& c) { paintTable(c, size); });
}

void SolitaireGame::paintTable(gfx::Context& context, Size size) const {
    gfx::SavedState saved(context);
    const Layout layout(size);
    for (std::int64_t pile = stock; pile < pileCount; ++pile) {
        const auto& cards = board_.piles[static_cast<std::size_t>(pile)];
        const bool cursorHere = cursor_.pile == pile;
        if (cards.empty()) {
            drawEmptySlot(context, layout, pile, cursorHere);
            continue;
        }
        const auto top = static_cast<std::int64_t>(cards.size()) - 1;
        // Only the top card of the stock, waste and foundations is painted. Columns are painted
        // from index 0 up, so later cards cover earlier ones, matching the order in which
        // handleClick tests them.
        const std::int64_t first = pile < firstColumn ? top : 0;
        for (std::int64_t i = first; i <= top; ++i) {
            // A hold reaches from its index to the end of the pile, so the whole run that would
            // move is marked.
            const bool selected = held_ && held_->pile == pile && i >= held_->index;
            // The stock ignores the cursor's index: the cursor rests there at index 0 after a deal
            // or a draw, while the card painted is the last one.
            const bool highlighted = (cursorHere && (pile == stock || cursor_.index == i)) || selected;
            const bool showsBack = i == top && (pile == stock || pile >= firstColumn);
            drawCard(context, layout, cards[static_cast<std::size_t>(i)], layout.cardFrame(board_, pile, i),
                     highlighted, selected, i == top, showsBack);
        }
    }
}

}  // namespace lumetto
