/*
 * Runs a 2048 board from key press to saved game. A direction key reaches move, which slides the
 * four lines, spawns a tile, hands the tile paths to motion_, raises the best and tests for the
 * end, in that order; tick then plays the motion until it settles. slideLine, canMove and the
 * paths built in move all rely on merges, so the board, the end of the game and the animation
 * agree. randomState_ is saved with the board, so a restored game continues the same random
 * sequence. restore checks the whole record before it writes to a member.
 */
#include "games/puzzle/twenty48/Twenty48Game.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "motion/Motion.h"
#include "platform/keys/KeyCodes.h"
#include "platform/keys/KeyEvent.h"

namespace lumetto {

namespace {

using json = nlohmann::json;
using Direction = Twenty48Game::Direction;

constexpr std::uint64_t lcgMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t lcgIncrement = 1442695040888963407ULL;

// The board indices of line i, listed from the edge the tiles move towards.
std::array<int, 4> lineIndices(Direction direction, int i) {
    switch (direction) {
        case Direction::left:
            return {4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3};
        case Direction::right:
            return {4 * i + 3, 4 * i + 2, 4 * i + 1, 4 * i};
        case Direction::up:
            return {i, i + 4, i + 8, i + 12};
        case Direction::down:
            return {i + 12, i + 8, i + 4, i};
    }
    return {};
}

// The limit keeps the doubling in slideLine within 64 bits: two tiles of 2^61 become 2^62, but two
// of 2^62 stay apart, because 2^63 does not fit.
bool merges(std::int64_t current, std::int64_t next) {
    return current <= Twenty48Game::maxMergeable && current == next;
}

// A power of two has a single bit set, so clearing the lowest one leaves zero: 8 & 7 is 0, while 6
// & 5 is 4. The first test keeps out 0, 1 and negative numbers.
bool isTileValue(std::int64_t v) { return v >= 2 && (v & (v - 1)) == 0; }

std::string lowercasedAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::optional<Direction> directionFor(const KeyEvent& event, const std::string& characters) {
    struct KeyDirection {
        keys::KeyCode keyCode;
        const char* characters;
        Direction direction;
    };
    static constexpr std::array<KeyDirection, 4> table{{{keys::left, "a", Direction::left},
                                                        {keys::right, "d", Direction::right},
                                                        {keys::down, "s", Direction::down},
                                                        {keys::up, "w", Direction::up}}};
    // Key codes are tried over the whole table first, so an arrow key counts whatever characters
    // come with it.
    for (const auto& entry : table) {
        if (event.keyCode == entry.keyCode) return entry.direction;
    }
    for (const auto& entry : table) {
        if (characters == entry.characters) return entry.direction;
    }
    return std::nullopt;
}

// Strict reading: a missing key or a value of another JSON type fails the decoding of the whole save.
[[noreturn]] void mistyped(const char* key, const char* expected) {
    throw json::type_error::create(302, std::string("\"") + key + "\" must be " + expected,
                                   static_cast<const json*>(nullptr));
}

std::int64_t readInt64(const json& value, const char* key) {
    // The parser stores a number without a minus sign as unsigned, and is_number_integer accepts
    // that form too. This branch must therefore come first: 9223372036854775808 is refused here
    // instead of wrapping to a negative number.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) mistyped(key, "a 64-bit integer");
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    mistyped(key, "an integer");
}

Twenty48Game::Snapshot decodeSnapshot(const files::Bytes& data) {
    const json root = json::parse(data.begin(), data.end());
    Twenty48Game::Snapshot s;
    s.version = readInt64(root.at("version"), "version");
    const json& board = root.at("board");
    if (!board.is_array()) mistyped("board", "an array");
    for (const json& cell : board) s.board.push_back(readInt64(cell, "board"));
    s.score = readInt64(root.at("score"), "score");
    s.best = readInt64(root.at("best"), "best");
    const json& state = root.at("state");
    if (!state.is_string()) mistyped("state", "a string");
    s.state = state.get<std::string>();
    const json& randomState = root.at("randomState");
    if (!randomState.is_number_unsigned()) mistyped("randomState", "an unsigned 64-bit integer");
    s.randomState = randomState.get<std::uint64_t>();
    const json& didBeatBest = root.at("didBeatBest");
    if (!didBeatBest.is_boolean()) mistyped("didBeatBest", "a Boolean");
    s.didBeatBest = didBeatBest.get<bool>();
    return s;
}

}  // namespace

Twenty48Game::Twenty48Game(std::uint64_t seed) : randomState_(seed) {}

// Works on a copy without gaps, so tiles merge across empty cells. A merged pair is written out
// and passed over at once, which keeps the result from merging again in the same move: 2 2 4 0
// gives 4 4 0 0, and 2 0 2 2 gives 4 2 0 0.
std::array<std::int64_t, 4> Twenty48Game::slideLine(const std::array<std::int64_t, 4>& line) {
    std::array<std::int64_t, 4> tiles{};
    std::size_t count = 0;
    for (auto v : line) {
        if (v != 0) tiles[count++] = v;
    }
    std::array<std::int64_t, 4> out{};
    std::size_t k = 0;
    for (std::size_t i = 0; i < count;) {
        if (i + 1 < count && merges(tiles[i], tiles[i + 1])) {
            out[k++] = tiles[i] * 2;
            i += 2;
        } else {
            out[k++] = tiles[i];
            i += 1;
        }
    }
    return out;
}

// Looking right and down from each cell covers each neighbouring pair once. Empty cells must be
// dealt with first, because merges also holds for two zeros.
bool Twenty48Game::canMove(const Board& board) {
    for (int i = 0; i < 16; ++i) {
        if (board[i] == 0) return true;
    }
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            std::int64_t v = board[row * 4 + column];
            if (column < 3 && merges(v, board[row * 4 + column + 1])) return true;
            if (row < 3 && merges(v, board[(row + 1) * 4 + column])) return true;
        }
    }
    return false;
}

std::int64_t Twenty48Game::highestTile(const Board& board) { return *std::max_element(board.begin(), board.end()); }

// The score is the highest tile and not a sum of merges, so it follows from the board and needs no
// field of its own.
std::int64_t Twenty48Game::score() const { return highestTile(board_); }

Size Twenty48Game::preferredSize() const { return {layoutWidth, (layoutWidth - 18) + 16}; }

std::string Twenty48Game::accessibilitySummary() const {
    std::string text = "2048. Score " + std::to_string(score()) + ". Rows from top: ";
    for (int row = 0; row < 4; ++row) {
        if (row > 0) text += "; ";
        for (int column = 0; column < 4; ++column) {
            if (column > 0) text += ", ";
            std::int64_t v = board_[row * 4 + column];
            text += v == 0 ? std::string("empty") : std::to_string(v);
        }
    }
    return text;
}

// Multiplication and addition wrap modulo 2^64, which unsigned arithmetic defines. The upper half
// is returned because the low bits of such a generator repeat after short cycles.
std::uint32_t Twenty48Game::nextRandom() {
    randomState_ = randomState_ * lcgMultiplier + lcgIncrement;
    return static_cast<std::uint32_t>(randomState_ >> 32);
}

// Draws two random numbers, first for the cell and then for the value, a 4 in about one case of
// ten. Swapping the draws would change how a saved game goes on. A full board returns before the
// first draw, which also avoids a remainder by zero.
void Twenty48Game::spawnTile() {
    std::vector<int> empty;
    for (int i = 0; i < 16; ++i) {
        if (board_[i] == 0) empty.push_back(i);
    }
    if (empty.empty()) return;
    int index = empty[nextRandom() % empty.size()];
    board_[index] = nextRandom() % 10 == 0 ? 4 : 2;
}

void Twenty48Game::setBest(std::int64_t best) {
    if (best < 2) {
        best_ = 0;
        return;
    }
    // The tile values around it; the lower one where both are as near, or where the upper one does not fit.
    const auto lower = static_cast<std::int64_t>(std::bit_floor(static_cast<std::uint64_t>(best)));
    // For 6, lower is 4 and 8 is just as far, so the result is 4; for 7, 8 is nearer and wins.
    // With lower at 2^62 the doubling would overflow, so upperFits is tested before it.
    const bool upperFits = lower <= std::numeric_limits<std::int64_t>::max() / 2;
    best_ = upperFits && 2 * lower - best < best - lower ? 2 * lower : lower;
}

void Twenty48Game::updateBest() {
    std::int64_t highest = highestTile(board_);
    if (best_ >= highest) return;
    best_ = highest;
    didBeatBest_ = true;
    if (onNewBest) onNewBest(highest);
}

bool Twenty48Game::move(Direction direction) {
    if (state_ != GameState::running) return false;
    const Board before = board_;
    std::vector<Twenty48Motion::Move> moves;
    for (int i = 0; i < 4; ++i) {
        const auto indices = lineIndices(direction, i);
        std::array<std::int64_t, 4> values{};
        std::vector<int> occupied;
        for (int k = 0; k < 4; ++k) {
            values[k] = board_[indices[k]];
            if (values[k] != 0) occupied.push_back(indices[k]);
        }
        // Walks the occupied cells with the same pairing as slideLine, since the two must agree on
        // where each tile ends. Both tiles of a pair get the same target: with 2 2 4 0 in the top
        // row moved left, the paths are 0 to 0, 1 to 0 and 2 to 1.
        std::size_t target = 0;
        for (std::size_t j = 0; j < occupied.size(); ++target) {
            moves.push_back({occupied[j], indices[target]});
            if (j + 1 < occupied.size() && merges(board_[occupied[j]], board_[occupied[j + 1]])) {
                moves.push_back({occupied[j + 1], indices[target]});
                j += 2;
            } else {
                j += 1;
            }
        }
        const auto slid = slideLine(values);
        // Written only after the paths of this line are built, because the loop above still reads
        // the old values from board_.
        for (int k = 0; k < 4; ++k) board_[indices[k]] = slid[k];
    }
    // A slide that changes nothing is no move: no tile spawns and no random number is drawn.
    if (board_ == before) return false;
    // The new tile must be on the board before the steps below: the motion lets it appear in a
    // cell no path leads to, it can be a new best, and it may fill the last gap, which decides
    // whether the game is over.
    spawnTile();
    motion_.update(moves, board_);
    updateBest();
    if (!canMove(board_)) state_ = GameState::dead;
    changed();
    return true;
}

void Twenty48Game::start() {
    switch (state_) {
        case GameState::idle:
        case GameState::dead:
            board_.fill(0);
            state_ = GameState::running;
            didBeatBest_ = false;
            spawnTile();
            spawnTile();
            motion_.rebuild(board_);
            updateBest();
            changed();
            return;
        case GameState::paused:
            resume();
            return;
        case GameState::running:
            return;
    }
}

void Twenty48Game::resume() {
    if (state_ != GameState::paused) return;
    state_ = GameState::running;
    changed();
}

void Twenty48Game::reset() {
    // From idle, start takes the branch with a fresh board; from running it would return without
    // doing anything. The random sequence goes on and is not seeded anew.
    state_ = GameState::idle;
    start();
}

// The desktop's reduce-motion setting is read on every frame, so a change applies at once.
namespace {

// What the drawing reads of the moving tiles.
std::vector<double> tilePicture(const Twenty48Motion& motion) {
    std::vector<double> picture;
    for (const auto& group : motion.groups) {
        for (const auto& tile : group.tiles) {
            picture.insert(picture.end(), {static_cast<double>(tile.value), tile.x.value, tile.y.value,
                                           tile.scale.value, tile.opacity});
        }
        picture.push_back(-1);
    }
    return picture;
}

}  // namespace

void Twenty48Game::tick(double dt) {
    // Tiles at rest stay at rest until a move sets them going: the motion wish is not even asked for.
    if (motion_.isSettled()) {
        needsFrame_ = false;
        return;
    }
    // The picture is compared before and after the step, so another frame is asked for only if a
    // drawn value changed.
    const std::vector<double> before = tilePicture(motion_);
    motion_.step(reducingMotion(), dt);
    needsFrame_ = tilePicture(motion_) != before;
}

bool Twenty48Game::handleKey(const KeyEvent& event) {
    const std::string characters = lowercasedAscii(event.charactersIgnoringModifiers);
    const bool confirms = characters == " " || event.keyCode == keys::returnKey;
    // Holding Space, Return or R acts once.
    if (event.isRepeat && (confirms || characters == "p" || characters == "r")) return true;
    if (characters == "r") {
        reset();
        return true;
    }
    if (confirms) {
        if (state_ == GameState::paused) {
            resume();
        } else {
            start();
        }
        return true;
    }
    const auto direction = directionFor(event, characters);
    if (!direction) return false;
    // The key that starts or resumes the game also makes its move. Once the game is dead, move
    // refuses, yet the key still counts as handled.
    if (state_ == GameState::idle) start();
    if (state_ == GameState::paused) resume();
    move(*direction);
    return true;
}

void Twenty48Game::handleClick(Point point, Size size) {
    const double side = std::max(size.width - 18, 0.0);
    if (!Rect(8, 8, side, side).contains(point)) return;
    if (state_ == GameState::paused) {
        resume();
    } else if (state_ != GameState::running) {
        start();
    }
}

files::Bytes Twenty48Game::saveData() const {
    nlohmann::ordered_json j;
    j["version"] = 2;
    j["board"] = board_;
    j["score"] = score();
    j["best"] = best_;
    j["state"] = std::string(toString(state_));
    j["randomState"] = randomState_;
    j["didBeatBest"] = didBeatBest_;
    const std::string text = j.dump();
    return files::Bytes(text.begin(), text.end());
}

void Twenty48Game::restore(const files::Bytes& data) {
    const Snapshot s = decodeSnapshot(data);
    const auto invalid = [] { return SaveError(SaveError::Case::invalidSnapshot); };

    if (s.version != 1 && s.version != 2) throw invalid();
    if (s.board.size() != 16) throw invalid();
    if (s.score < 0 || s.best < s.score) throw invalid();
    Board board{};
    int tiles = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (s.board[i] != 0 && !isTileValue(s.board[i])) throw invalid();
        board[i] = s.board[i];
        if (board[i] != 0) ++tiles;
    }
    const auto state = gameStateFromString(s.state);
    if (!state) throw invalid();
    if (*state == GameState::idle) {
        if (tiles != 0 || s.score != 0) throw invalid();
    } else if (tiles < 2) {
        throw invalid();
    }
    if (*state == GameState::dead && canMove(board)) throw invalid();
    if ((*state == GameState::running || *state == GameState::paused) && !canMove(board)) throw invalid();
    // In version 2 the score is the highest tile, so it must match the board; a version 1 score
    // only has to lie between 0 and the saved best.
    if (s.version == 2) {
        if (s.score != highestTile(board)) throw invalid();
        if (s.best != 0 && !isTileValue(s.best)) throw invalid();
    }

    board_ = board;
    // A restore never lowers the best; an old save's best field was not the highest tile, so it is not used.
    best_ = std::max(best_, s.version == 1 ? highestTile(board) : s.best);
    randomState_ = s.randomState;
    didBeatBest_ = s.version == 2 && s.didBeatBest;
    // The game offers no pause, so a paused save comes back running.
    state_ = *state == GameState::paused ? GameState::running : *state;
    motion_.rebuild(board_);
    needsFrame_ = true;
}

}  // namespace lumetto
