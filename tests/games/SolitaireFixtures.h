// Tables laid out by hand for the solitaire tests, installed through the game's own restore.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "games/puzzle/solitaire/SolitaireGame.h"

namespace lumetto::solitairetest {

using Card = SolitaireGame::Card;
using Board = SolitaireGame::Board;

// The values are the numbers stored in Card::suit and run from 0 to 3, as the loops over suits
// below expect. The enum is unscoped so that its names convert to std::int64_t by themselves.
enum Suit : std::int64_t { spades, hearts, diamonds, clubs };

// The arguments are rank then suit, as a card is spoken, while Card is filled suit first.
inline Card up(std::int64_t rank, std::int64_t suit) { return {suit, rank, true}; }
inline Card down(std::int64_t rank, std::int64_t suit) { return {suit, rank, false}; }

// The listed piles as given; every other card of the deck goes face down into the stock.
inline Board arranged(std::initializer_list<std::pair<std::int64_t, std::vector<Card>>> piles, std::int64_t deal = 1) {
    Board board;
    // Collects the listed cards so that the deck comes out complete. A card listed twice is not
    // noticed here and would give more than 52.
    std::set<std::pair<std::int64_t, std::int64_t>> used;
    for (const auto& [pile, cards] : piles) {
        board.piles[static_cast<std::size_t>(pile)] = cards;
        for (const Card& c : cards) used.insert({c.suit, c.rank});
    }
    for (std::int64_t suit = 0; suit < 4; ++suit) {
        for (std::int64_t rank = 1; rank <= 13; ++rank) {
            // Added suit by suit with ranks rising, so the top of the stock is the last unlisted
            // card: the king of clubs unless it is placed elsewhere.
            if (!used.contains({suit, rank})) board.piles[0].push_back(down(rank, suit));
        }
    }
    board.deal = deal;
    // Each finished deal is worth 1000, so deal 3 starts with 2000 banked.
    board.completedScore = (deal - 1) * 1000;
    board.seed = 7;
    return board;
}

// The four foundations complete up to the given ranks (0 leaves one empty), suits ♠ ♥ ♦ ♣ in order.
inline std::vector<std::pair<std::int64_t, std::vector<Card>>> foundationsUpTo(std::array<std::int64_t, 4> ranks) {
    std::vector<std::pair<std::int64_t, std::vector<Card>>> piles;
    for (std::int64_t f = 0; f < 4; ++f) {
        std::vector<Card> cards;
        for (std::int64_t rank = 1; rank <= ranks[static_cast<std::size_t>(f)]; ++rank) cards.push_back(up(rank, f));
        // Foundation piles start at 2, after stock and waste. A rank of 0 still adds its pile,
        // with no cards.
        piles.push_back({2 + f, cards});
    }
    return piles;
}

// Piles and cards keep their order, since a pile's number is its place in the array and its last
// card is the top.
inline nlohmann::ordered_json toJson(const Board& board) {
    nlohmann::ordered_json piles = nlohmann::ordered_json::array();
    for (const auto& pile : board.piles) {
        nlohmann::ordered_json cards = nlohmann::ordered_json::array();
        for (const Card& c : pile) cards.push_back({{"suit", c.suit}, {"rank", c.rank}, {"faceUp", c.faceUp}});
        piles.push_back(cards);
    }
    return {{"piles", piles}, {"deal", board.deal}, {"completedScore", board.completedScore}, {"seed", board.seed}};
}

inline nlohmann::ordered_json saveJson(const Board& board, const std::string& state = "running",
                                       std::vector<Board> history = {}) {
    nlohmann::ordered_json h = nlohmann::ordered_json::array();
    for (const Board& b : history) h.push_back(toJson(b));
    // The cursor is saved at the stock with index 0, so a loaded table starts there, with nothing
    // recorded as best.
    return {{"version", 1},          {"state", state},
            {"board", toJson(board)}, {"history", h},
            {"cursor", {{"pile", 0}, {"index", 0}}}, {"best", 0}};
}

inline files::Bytes bytes(const std::string& text) { return files::Bytes(text.begin(), text.end()); }

// Goes through text and bytes like a stored game, as running and with an empty history, so undo
// has nothing to go back to until a move is made.
inline void load(SolitaireGame& game, const Board& board) { game.restore(bytes(saveJson(board).dump())); }

}  // namespace lumetto::solitairetest
