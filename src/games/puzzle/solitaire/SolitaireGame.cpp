/*
 * Runs a solitaire game on one board of a stock, a waste, four foundations and seven columns. Keys
 * and clicks end in select, drawFromStock or move; canPick and canMove decide what is legal, and
 * draws and moves copy the board with pushHistory first so that undo can put it back. The cursor
 * and the held position are indexes into the board, so code that replaces or shifts cards has to
 * set them again. Play needs the running state, which start enters after dealing. Scoring steps
 * finish with updateBest, which also reports the change.
 */
#include "games/puzzle/solitaire/SolitaireGame.h"

#include <algorithm>
#include <array>

#include "platform/keys/KeyCodes.h"
#include "platform/keys/KeyEvent.h"

namespace lumetto {

namespace {

using Card = SolitaireGame::Card;

// Multiplier and increment of the generator stepped in dealCards. Changing either one changes the
// deals that a given seed produces.
constexpr std::uint64_t lcgMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t lcgIncrement = 1442695040888963407ULL;

constexpr const char* introText = "Draw a card or choose a face-up card.";
constexpr const char* illegalMoveText = "Use alternating colors, descending ranks. Empty columns need a king.";

bool isFoundation(std::int64_t pile) {
    return pile >= SolitaireGame::firstFoundation && pile <= SolitaireGame::lastFoundation;
}
bool isColumn(std::int64_t pile) { return pile >= SolitaireGame::firstColumn && pile <= SolitaireGame::lastColumn; }

// The index of the first face-up card of a column, or nothing when all are face down.
std::optional<std::int64_t> firstFaceUp(const std::vector<Card>& pile) {
    for (std::size_t i = 0; i < pile.size(); ++i) {
        if (pile[i].faceUp) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
}

// An empty pile gives 0, the same as a pile of one card. That lets the cursor rest on an empty
// slot, but callers must check for emptiness before reading a card at this index.
std::int64_t topIndex(const std::vector<Card>& pile) {
    return pile.empty() ? 0 : static_cast<std::int64_t>(pile.size()) - 1;
}

}  // namespace

// True when the cards from this index to the end are face up, fall by one rank at a time and
// alternate in color: red 9, black 8, red 7 passes. The card below the starting index is not
// compared. A start past the end also gives true, so canPick checks the range first.
bool SolitaireGame::isRun(const std::vector<Card>& pile, std::size_t from) {
    for (std::size_t i = from; i < pile.size(); ++i) {
        if (!pile[i].faceUp) return false;
        if (i > from && (pile[i].rank != pile[i - 1].rank - 1 || pile[i].isRed() == pile[i - 1].isRed())) return false;
    }
    return true;
}

SolitaireGame::SolitaireGame(std::uint64_t seed) : message_(introText) { board_.seed = seed; }

// The score is counted afresh from the foundations, 10 points a card, on top of what finished
// deals left. With 5 cards up and nothing carried over it is 50, and undoing one of those moves
// brings it back to 40.
std::int64_t SolitaireGame::score() const {
    std::int64_t cards = 0;
    for (std::int64_t pile = firstFoundation; pile <= lastFoundation; ++pile) {
        cards += static_cast<std::int64_t>(board_.piles[static_cast<std::size_t>(pile)].size());
    }
    return board_.completedScore + 10 * cards;
}

std::string SolitaireGame::rankLabel(std::int64_t rank) {
    static constexpr std::array<const char*, 13> labels{"A", "2", "3", "4",  "5", "6", "7",
                                                        "8", "9", "10", "J", "Q", "K"};
    return rank >= 1 && rank <= 13 ? labels[static_cast<std::size_t>(rank - 1)] : "?";
}

std::string SolitaireGame::suitSymbol(std::int64_t suit) {
    static constexpr std::array<const char*, 4> symbols{"\u2660", "\u2665", "\u2666", "\u2663"};
    return suit >= 0 && suit <= 3 ? symbols[static_cast<std::size_t>(suit)] : "?";
}

std::string SolitaireGame::pileName(std::int64_t pile) {
    if (pile == stock) return "Stock";
    if (pile == waste) return "Waste";
    if (isFoundation(pile)) return "Foundation " + std::to_string(pile - firstFoundation + 1);
    return "Column " + std::to_string(pile - firstColumn + 1);
}

std::string SolitaireGame::accessibilitySummary() const {
    const auto& pile = board_.piles[static_cast<std::size_t>(cursor_.pile)];
    std::string card;
    // An empty pile has the cursor at index 0, which is already out of range, so this test must
    // come before the card is read.
    if (cursor_.index < 0 || cursor_.index >= static_cast<std::int64_t>(pile.size())) {
        card = "Empty";
    } else if (const Card& c = pile[static_cast<std::size_t>(cursor_.index)]; !c.faceUp) {
        card = "Face-down card";
    } else {
        card = rankLabel(c.rank) + " " + suitSymbol(c.suit);
    }
    return "Solitaire. Deal " + std::to_string(board_.deal) + ". Score " + std::to_string(score()) + ". " +
           pileName(cursor_.pile) + ": " + card + ". " + message_;
}

// Shuffles a full deck and lays it out, replacing the whole table. The deal number and the carried
// score are left to the callers, which set them before calling.
void SolitaireGame::dealCards() {
    std::vector<Card> deck;
    deck.reserve(52);
    for (std::int64_t suit = 0; suit < 4; ++suit) {
        for (std::int64_t rank = 1; rank <= 13; ++rank) deck.push_back({suit, rank, false});
    }
    // A Fisher-Yates shuffle from the end: each place i swaps with a place from 0 to i. Stopping
    // at 1 matters, as the index is unsigned and would wrap around below 0.
    for (std::size_t i = 51; i >= 1; --i) {
        // Unsigned overflow wraps, which the generator relies on. The seed stays in the board, so
        // the next deal carries on from here and differs from this one.
        board_.seed = board_.seed * lcgMultiplier + lcgIncrement;
        const auto j = static_cast<std::size_t>(board_.seed % (i + 1));
        if (j != i) std::swap(deck[i], deck[j]);
    }
    for (auto& pile : board_.piles) pile.clear();
    // The columns get 1 to 7 cards, 28 in all, and the remaining 24 become the stock.
    for (std::size_t k = 0; k < 7; ++k) {
        auto& column = board_.piles[firstColumn + k];
        for (std::size_t n = 0; n <= k; ++n) {
            Card card = deck.back();
            deck.pop_back();
            // Only the last card of each column is dealt face up.
            card.faceUp = n == k;
            column.push_back(card);
        }
    }
    board_.piles[stock] = std::move(deck);
    cursor_ = {0, 0};
    held_.reset();
}

// Must run before the board is touched, since it stores the board as it stands. The copy includes
// the seed, deal number and carried score, so undo can even step back across a finished deal.
// Beyond historyLimit the oldest copies are dropped.
void SolitaireGame::pushHistory() {
    history_.push_back(board_);
    while (history_.size() > historyLimit) history_.pop_front();
}

void SolitaireGame::updateBest() {
    const std::int64_t current = score();
    if (best_ < current) {
        best_ = current;
        didBeatBest_ = true;
        if (onNewBest) onNewBest(current);
    }
    // Runs whether or not there is a new best, so callers that end with updateBest need no
    // changed() of their own.
    changed();
}

void SolitaireGame::start() {
    // A running or paused game is left alone; only an idle or dead one gets a new deal.
    if (state_ != GameState::idle && state_ != GameState::dead) return;
    history_.clear();
    board_.deal = 1;
    board_.completedScore = 0;
    dealCards();
    state_ = GameState::running;
    updateBest();
}

// Returns to idle with an empty table; the cards come with the next start. The best score and the
// seed are kept, so that start does not repeat the last deal.
void SolitaireGame::reset() {
    state_ = GameState::idle;
    for (auto& pile : board_.piles) pile.clear();
    board_.deal = 1;
    board_.completedScore = 0;
    history_.clear();
    held_.reset();
    didBeatBest_ = false;
    cursor_ = {0, 0};
    message_ = introText;
    changed();
}

void SolitaireGame::resume() {
    if (state_ != GameState::paused) return;
    state_ = GameState::running;
    changed();
}

void SolitaireGame::drawFromStock() {
    if (state_ != GameState::running) return;
    auto& stockPile = board_.piles[stock];
    auto& wastePile = board_.piles[waste];
    if (stockPile.empty() && wastePile.empty()) {
        message_ = "The stock and waste are empty.";
        return;
    }
    // Saved only once it is certain that something will change, so asking for a card with both
    // piles empty uses up no undo step.
    pushHistory();
    if (!stockPile.empty()) {
        Card card = stockPile.back();
        stockPile.pop_back();
        card.faceUp = true;
        wastePile.push_back(card);
        message_ = "D draws the next card.";
    } else {
        // The waste is turned over as a block. Cards drawn in the order 1, 2, 3 lie with 3 on top;
        // reversed, 1 is at the back of the stock and is drawn first again.
        stockPile.assign(wastePile.rbegin(), wastePile.rend());
        for (Card& card : stockPile) card.faceUp = false;
        wastePile.clear();
        message_ = "Stock recycled. Press D to draw.";
    }
    held_.reset();
    cursor_ = {0, 0};
    updateBest();
}

// The stock can't be picked from, only drawn from. The waste and foundations give their top card
// alone, while a column gives any card that heads a proper run down to its end.
bool SolitaireGame::canPick(std::int64_t pile, std::int64_t index) const {
    if (pile < waste || pile > lastColumn) return false;
    const auto& cards = board_.piles[static_cast<std::size_t>(pile)];
    if (index < 0 || index >= static_cast<std::int64_t>(cards.size())) return false;
    if (!cards[static_cast<std::size_t>(index)].faceUp) return false;
    if (!isColumn(pile)) return index == topIndex(cards);
    return isRun(cards, static_cast<std::size_t>(index));
}

bool SolitaireGame::canMove(std::int64_t from, std::int64_t index, std::int64_t to) const {
    if (state_ != GameState::running) return false;
    if (to < firstFoundation || to > lastColumn || to == from) return false;
    if (!canPick(from, index)) return false;
    const auto& source = board_.piles[static_cast<std::size_t>(from)];
    const Card& card = source[static_cast<std::size_t>(index)];
    const auto& destination = board_.piles[static_cast<std::size_t>(to)];
    if (isFoundation(to)) {
        // Foundations take one card at a time, so a card with others on it is refused even if its
        // rank fits.
        if (index != topIndex(source)) return false;
        if (destination.empty()) return card.rank == 1;
        // The five of hearts goes only on the four of hearts; the suit is set by whichever ace
        // started the pile.
        return destination.back().suit == card.suit && destination.back().rank + 1 == card.rank;
    }
    if (destination.empty()) return card.rank == 13;
    const Card& top = destination.back();
    return top.faceUp && top.isRed() != card.isRed() && top.rank == card.rank + 1;
}

// Moves the card at the index and everything on it. A refused move changes only the message, so
// the board, history and any hold stay as they were.
bool SolitaireGame::move(std::int64_t from, std::int64_t index, std::int64_t to) {
    if (!canMove(from, index, to)) {
        message_ = illegalMoveText;
        return false;
    }
    pushHistory();
    auto& source = board_.piles[static_cast<std::size_t>(from)];
    auto& destination = board_.piles[static_cast<std::size_t>(to)];
    // Inserting before erasing is sound because canMove refuses a move onto the same pile, so
    // these are two separate vectors.
    destination.insert(destination.end(), source.begin() + index, source.end());
    source.erase(source.begin() + index, source.end());
    // Taking cards off a column turns over the one they uncovered. It happens after pushHistory,
    // so undo turns it back down.
    if (isColumn(from) && !source.empty()) source.back().faceUp = true;
    held_.reset();
    cursor_ = {to, topIndex(destination)};
    message_ = "Card moved. U undoes the move.";
    bool complete = true;
    for (std::int64_t pile = firstFoundation; pile <= lastFoundation; ++pile) {
        complete = complete && board_.piles[static_cast<std::size_t>(pile)].size() == 13;
    }
    if (complete) {
        // The bonus goes into the carried score because dealCards empties the foundations, and
        // their 10 points a card go with them.
        board_.completedScore += dealBonus;
        board_.deal += 1;
        dealCards();
        message_ = "Deal complete! A new deal is ready.";
    }
    updateBest();
    return true;
}

// Takes a pick from a click or from the cursor. The stock draws at once; elsewhere the first pick
// takes hold of a card and the second names where it goes.
void SolitaireGame::select(std::int64_t pile, std::int64_t index) {
    if (state_ != GameState::running || pile < 0 || pile >= pileCount) return;
    const auto size = static_cast<std::int64_t>(board_.piles[static_cast<std::size_t>(pile)].size());
    // Counting an empty pile as having one place lets index 0 through, which is how an empty
    // column or foundation becomes a destination.
    if (index < 0 || index >= std::max<std::int64_t>(size, 1)) return;
    cursor_ = {pile, index};
    if (pile == stock) {
        drawFromStock();
        return;
    }
    if (!held_) {
        if (canPick(pile, index)) {
            held_ = Position{pile, index};
            message_ = "Choose a destination. Enter moves. Space clears the same selection.";
        } else {
            message_ = "Choose a face-up card.";
        }
    } else if (held_->pile == pile) {
        held_.reset();
        message_ = "Selection cleared.";
    } else {
        // If the move is refused the hold remains, and another destination can be tried straight
        // away.
        const Position from = *held_;
        (void)move(from.pile, from.index, pile);
    }
    changed();
}

// A card with exactly one sensible destination moves there at once. With none or several, select
// takes hold of it so the player can choose.
void SolitaireGame::activateCursor() {
    if (!held_ && canPick(cursor_.pile, cursor_.index)) {
        std::vector<std::int64_t> candidates;
        bool emptyFoundationListed = false;
        for (std::int64_t to = firstFoundation; to <= lastColumn; ++to) {
            if (!canMove(cursor_.pile, cursor_.index, to)) continue;
            if (isFoundation(to)) {
                // Moving an ace from one foundation to an empty one is legal but gains nothing, so
                // it is not offered.
                if (isFoundation(cursor_.pile)) continue;
                if (board_.piles[static_cast<std::size_t>(to)].empty()) {
                    // Empty foundations are equal for an ace, so they count as one choice. Without
                    // this, an ace on a fresh table would have four candidates and would never
                    // move by itself.
                    if (emptyFoundationListed) continue;
                    emptyFoundationListed = true;
                }
            }
            candidates.push_back(to);
        }
        if (candidates.size() == 1) {
            (void)move(cursor_.pile, cursor_.index, candidates.front());
            return;
        }
    }
    select(cursor_.pile, cursor_.index);
}

void SolitaireGame::moveToFoundation() {
    if (state_ != GameState::running) return;
    // The held card goes before the one under the cursor. canMove checks the position again, so an
    // empty slot or a face-down card simply finds no foundation.
    const Position from = held_ ? *held_ : cursor_;
    for (std::int64_t to = firstFoundation; to <= lastFoundation; ++to) {
        if (canMove(from.pile, from.index, to)) {
            (void)move(from.pile, from.index, to);
            return;
        }
    }
    message_ = "Choose an ace or the next card of the same suit.";
}

// Each call takes back one draw or move. The cursor and hold are cleared because they may point at
// cards the older board lacks. The score can drop, but the best score does not.
void SolitaireGame::undo() {
    if (state_ != GameState::running || history_.empty()) return;
    board_ = std::move(history_.back());
    history_.pop_back();
    held_.reset();
    cursor_ = {0, 0};
    message_ = "Move undone.";
    updateBest();
}

void SolitaireGame::moveCursorSideways(int step) {
    std::int64_t pile = cursor_.pile;
    if (pile < firstColumn) {
        // Wraps within the upper six piles. Adding 6 keeps the remainder from going negative: left
        // from pile 0 gives (0 - 1 + 6) % 6 = 5, the last foundation.
        pile = (pile + step + 6) % 6;
    } else {
        // The same wrap among the seven columns: right from the last one gives (6 + 1 + 7) % 7 =
        // 0, the first column.
        pile = firstColumn + (pile - firstColumn + step + 7) % 7;
    }
    cursor_ = {pile, topIndex(board_.piles[static_cast<std::size_t>(pile)])};
}

void SolitaireGame::moveCursorDown() {
    if (cursor_.pile < firstColumn) {
        // Stock and waste sit over the first two columns, the foundations over the last four.
        static constexpr std::array<std::int64_t, 6> columnBelow{6, 7, 9, 10, 11, 12};
        const std::int64_t pile = columnBelow[static_cast<std::size_t>(cursor_.pile)];
        // Lands on the first face-up card, the head of the longest stretch that might be moved; an
        // empty column gives 0.
        cursor_ = {pile, firstFaceUp(board_.piles[static_cast<std::size_t>(pile)]).value_or(0)};
        return;
    }
    cursor_.index = std::min(cursor_.index + 1, topIndex(board_.piles[static_cast<std::size_t>(cursor_.pile)]));
}

void SolitaireGame::moveCursorUp() {
    // There is nothing above the upper row, so the cursor stays put.
    if (cursor_.pile < firstColumn) return;
    const auto& column = board_.piles[static_cast<std::size_t>(cursor_.pile)];
    // Face-down cards are skipped: going up from the first face-up card leaves the column.
    const std::int64_t lowest = firstFaceUp(column).value_or(0);
    if (cursor_.index > lowest) {
        --cursor_.index;
        return;
    }
    // The third column has no pile directly above it and leads to the waste, as the second does.
    // Going down from the waste returns to the second column.
    static constexpr std::array<std::int64_t, 7> slotAbove{0, 1, 1, 2, 3, 4, 5};
    const std::int64_t pile = slotAbove[static_cast<std::size_t>(cursor_.pile - firstColumn)];
    cursor_ = {pile, topIndex(board_.piles[static_cast<std::size_t>(pile)])};
}

bool SolitaireGame::handleKey(const KeyEvent& event) {
    // Combinations with Control, Option or Command are left to the caller, so Command-Z does not
    // count as a plain z here. Shift still passes.
    if (event.has(keys::controlFlag | keys::optionFlag | keys::commandFlag)) return false;
    const keys::KeyCode code = event.keyCode;
    const bool confirms = code == keys::returnKey || code == keys::space || code == keys::keypadEnter;
    // Holding Return, Space or Enter acts once.
    if (event.isRepeat && confirms) return true;
    // Outside play only the confirming keys count: they resume a paused game and otherwise start
    // one.
    if (state_ != GameState::running) {
        if (!confirms) return false;
        if (state_ == GameState::paused) {
            resume();
        } else {
            start();
        }
        return true;
    }
    if (confirms) {
        activateCursor();
        return true;
    }
    switch (code) {
        case keys::left:
        case keys::right:
            moveCursorSideways(code == keys::left ? -1 : 1);
            changed();
            return true;
        case keys::down:
            moveCursorDown();
            changed();
            return true;
        case keys::up:
            moveCursorUp();
            changed();
            return true;
        default:
            break;
    }
    std::string characters = event.charactersIgnoringModifiers;
    // Lower-casing lets D and d do the same with Shift or Caps Lock. Only A to Z are changed, so
    // the bytes of other characters stay intact.
    for (char& c : characters) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (characters == "d") {
        drawFromStock();
    } else if (characters == "u" || characters == "z") {
        undo();
    } else if (characters == "f") {
        moveToFoundation();
    } else {
        // An unknown key is reported as unused, so the caller can still act on it.
        return false;
    }
    return true;
}

}  // namespace lumetto
