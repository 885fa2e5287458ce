// Solitaire's save: one JSON document, and a restore that accepts only a table that could have arisen in play.
#include <nlohmann/json.hpp>
#include <set>

#include "games/arcade/ArcadeJson.h"
#include "games/puzzle/solitaire/SolitaireGame.h"

namespace lumetto {

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;
using Board = SolitaireGame::Board;
using Card = SolitaireGame::Card;
using Position = SolitaireGame::Position;

// Keeps deal * dealBonus in isValidBoard inside int64_t: the largest product, 9223372036854774000,
// leaves 1807 to spare below the type's maximum.
constexpr std::int64_t maximumDeal = 9223372036854774;

// Holds what a document says before any rule is applied to it; restore judges these values and
// only then copies them into the game.
struct Save {
    std::int64_t version = 0;
    std::string state;
    Board board;
    std::vector<Board> history;
    Position cursor;
    std::optional<Position> held;
    std::int64_t best = 0;
};

ordered encodeBoard(const Board& board) {
    ordered piles = ordered::array();
    for (const auto& pile : board.piles) {
        ordered cards = ordered::array();
        for (const Card& card : pile) {
            ordered c;
            c["suit"] = card.suit;
            c["rank"] = card.rank;
            c["faceUp"] = card.faceUp;
            cards.push_back(std::move(c));
        }
        piles.push_back(std::move(cards));
    }
    ordered b;
    b["piles"] = std::move(piles);
    b["deal"] = board.deal;
    b["completedScore"] = board.completedScore;
    b["seed"] = board.seed;
    return b;
}

ordered encodePosition(const Position& position) {
    ordered p;
    p["pile"] = position.pile;
    p["index"] = position.index;
    return p;
}

Position decodePosition(const json& value) {
    using namespace arcadejson;
    return {readInt64(value, "pile"), readInt64(value, "index")};
}

// Decodes a board of any number of piles; the board check judges the count. The piles beyond 13 are read too
// so that a mistyped one still fails the decoding.
std::pair<Board, std::size_t> decodeBoard(const json& value) {
    using namespace arcadejson;
    Board board;
    const json& piles = readArray(value, "piles");
    std::size_t count = 0;
    for (const json& pile : piles) {
        if (!pile.is_array()) throw SnapshotDecodeError("Expected an array for \"piles\".");
        std::vector<Card> cards;
        for (const json& card : pile) {
            cards.push_back({readInt64(card, "suit"), readInt64(card, "rank"), readBool(card, "faceUp")});
        }
        // Board has room for exactly 13 piles, so further ones are decoded and dropped, yet still
        // counted. A document with 14 piles returns 14 and is refused by that number.
        if (count < board.piles.size()) board.piles[count] = std::move(cards);
        ++count;
    }
    board.deal = readInt64(value, "deal");
    board.completedScore = readInt64(value, "completedScore");
    const json& seed = require(value, "seed");
    // The parser stores a non-negative integer literal as unsigned, so this turns away negative
    // and fractional seeds while letting through the full 64-bit range, which a signed read would
    // cut in half.
    if (!seed.is_number_unsigned()) throw SnapshotDecodeError("Expected an unsigned integer for \"seed\".");
    board.seed = seed.get<std::uint64_t>();
    return {std::move(board), count};
}

// Carries the pile counts beside the boards because a Board cannot show them: with 12 piles in the
// document, the thirteenth would just look empty. historyPileCounts runs parallel to save.history,
// one entry per board.
struct DecodedSave {
    Save save;
    std::size_t pileCount = 0;
    std::vector<std::size_t> historyPileCounts;
};

DecodedSave decodeSave(const files::Bytes& data) {
    using namespace arcadejson;
    const json root = json::parse(data.begin(), data.end());
    DecodedSave decoded;
    Save& s = decoded.save;
    s.version = readInt64(root, "version");
    s.state = stringValue(require(root, "state"), "state");
    std::tie(s.board, decoded.pileCount) = decodeBoard(require(root, "board"));
    for (const json& board : readArray(root, "history")) {
        auto [b, count] = decodeBoard(board);
        s.history.push_back(std::move(b));
        decoded.historyPileCounts.push_back(count);
    }
    s.cursor = decodePosition(require(root, "cursor"));
    // An absent key means that no card is held, matching saveData, which leaves it out in that
    // case.
    if (root.contains("held")) s.held = decodePosition(root.at("held"));
    s.best = readInt64(root, "best");
    return decoded;
}

}  // namespace

// Checks the deal number first, since the score rule multiplies it, and the deck before the rules
// of each pile. A board passes only if every rule holds; the first broken one ends the check.
bool SolitaireGame::isValidBoard(const Board& board, bool allowEmpty) {
    if (board.deal < 1 || board.deal > maximumDeal) return false;
    // Each completed deal has banked one bonus, so the banked score follows from the deal number:
    // deal 1 needs 0, deal 3 needs 3 * 1000 - 1000 = 2000.
    if (board.completedScore < 0 || board.completedScore != board.deal * dealBonus - dealBonus) return false;
    std::size_t total = 0;
    for (const auto& pile : board.piles) total += pile.size();
    if (total == 0) return allowEmpty && board.deal == 1;
    if (total != 52) return false;
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    for (const auto& pile : board.piles) {
        for (const Card& card : pile) {
            if (card.suit < 0 || card.suit > 3 || card.rank < 1 || card.rank > 13) return false;
            // With 52 cards in total, 4 * 13 possible values and no duplicates, every card of the
            // deck must be present exactly once, so missing cards need no check of their own.
            if (!seen.insert({card.suit, card.rank}).second) return false;
        }
    }
    for (const Card& card : board.piles[stock]) {
        if (card.faceUp) return false;
    }
    for (const Card& card : board.piles[waste]) {
        if (!card.faceUp) return false;
    }
    for (std::int64_t f = firstFoundation; f <= lastFoundation; ++f) {
        const auto& pile = board.piles[static_cast<std::size_t>(f)];
        for (std::size_t k = 0; k < pile.size(); ++k) {
            // A foundation climbs from the ace without gaps, so the card at place k has rank k +
            // 1: place 0 holds rank 1, place 12 the king. The bottom card sets the suit, and any
            // foundation may take any suit.
            if (!pile[k].faceUp || pile[k].rank != static_cast<std::int64_t>(k) + 1 || pile[k].suit != pile[0].suit) {
                return false;
            }
        }
    }
    for (std::int64_t c = firstColumn; c <= lastColumn; ++c) {
        const auto& column = board.piles[static_cast<std::size_t>(c)];
        if (column.empty()) continue;
        // Skips the face-down cards at the bottom. What follows must be one face-up run to the
        // top, so a column that is face down throughout fails, as does a face-down card lying on a
        // face-up one.
        std::size_t first = 0;
        while (first < column.size() && !column[first].faceUp) ++first;
        if (first == column.size() || !isRun(column, first)) return false;
    }
    return true;
}

files::Bytes SolitaireGame::saveData() const {
    ordered j;
    j["version"] = 1;
    j["state"] = state_ == GameState::idle ? "idle" : "running";
    j["board"] = encodeBoard(board_);
    ordered history = ordered::array();
    for (const Board& board : history_) history.push_back(encodeBoard(board));
    j["history"] = std::move(history);
    j["cursor"] = encodePosition(cursor_);
    if (held_) j["held"] = encodePosition(*held_);
    j["best"] = best_;
    const std::string text = j.dump();
    return files::Bytes(text.begin(), text.end());
}

// Decodes and checks everything in local values before the first member is assigned, so a refused
// document never leaves a half-replaced game. Later checks lean on earlier ones: the cursor's pile
// number, for instance, is tested before it is used as an index.
void SolitaireGame::restore(const files::Bytes& data) {
    const DecodedSave decoded = decodeSave(data);
    const Save& s = decoded.save;
    if (s.version != 1) throw SaveError();
    if (s.state != "idle" && s.state != "running" && s.state != "paused") throw SaveError();
    const bool idle = s.state == "idle";
    if (s.best < 0) throw SaveError();
    if (decoded.pileCount != 13 || !isValidBoard(s.board, idle)) throw SaveError();
    // isValidBoard allows an empty table when idle but accepts a full one too, so an idle save
    // with cards has to be refused here.
    if (idle) {
        std::size_t cards = 0;
        for (const auto& pile : s.board.piles) cards += pile.size();
        if (cards != 0) throw SaveError();
    }
    if (s.history.size() > historyLimit) throw SaveError();
    for (std::size_t i = 0; i < s.history.size(); ++i) {
        if (decoded.historyPileCounts[i] != 13 || !isValidBoard(s.history[i], false)) throw SaveError();
    }
    if (idle && (!s.history.empty() || s.held)) throw SaveError();
    if (s.cursor.pile < 0 || s.cursor.pile >= pileCount) throw SaveError();
    const auto cursorPileSize = static_cast<std::int64_t>(s.board.piles[static_cast<std::size_t>(s.cursor.pile)].size());
    // An empty pile still offers its slot to the cursor, so index 0 is valid there: a size of 0 is
    // raised to 1. In a pile of 5 the range is 0 to 4.
    if (s.cursor.index < 0 || s.cursor.index >= std::max<std::int64_t>(cursorPileSize, 1)) throw SaveError();
    if (s.held) {
        if (s.held->pile < waste || s.held->pile >= pileCount) throw SaveError();
        const auto& pile = s.board.piles[static_cast<std::size_t>(s.held->pile)];
        const auto size = static_cast<std::int64_t>(pile.size());
        if (s.held->index < 0 || s.held->index >= size) throw SaveError();
        if (!pile[static_cast<std::size_t>(s.held->index)].faceUp) throw SaveError();
        // Waste and foundations give up only their top card, while a column may be held from any
        // face-up card, taking along those above it.
        if (s.held->pile < firstColumn && s.held->index != size - 1) throw SaveError();
    }

    board_ = s.board;
    history_.assign(s.history.begin(), s.history.end());
    cursor_ = s.cursor;
    held_ = s.held;
    // A save marked "paused" comes back as running, as this game does not support pausing.
    state_ = idle ? GameState::idle : GameState::running;
    // Comes after the table is installed so that score() speaks for the restored game. The maximum
    // also keeps a higher best already known: 5000 here and 3000 in the save stays 5000.
    best_ = std::max({best_, s.best, score()});
    didBeatBest_ = false;
    message_ = "Saved deal restored.";
}

}  // namespace lumetto
