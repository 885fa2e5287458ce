// The falling-blocks game: four-cell pieces fall into a well 10 cells wide and 18 rows high; full rows vanish
// for points. Cells are (x, y) with y = 0 at the bottom row, rows growing upwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "games/arcade/CourtRun.h"

namespace lumetto {

enum class Tetromino : std::uint8_t { i, o, t, s, z, j, l };

inline constexpr std::array<Tetromino, 7> allTetrominoes = {Tetromino::i, Tetromino::o, Tetromino::t, Tetromino::s,
                                                            Tetromino::z, Tetromino::j, Tetromino::l};

std::string_view toString(Tetromino kind);
std::optional<Tetromino> tetrominoFromString(std::string_view name);

class BlocksGame : public arcade::CourtRun<BlocksGame, 1> {
public:
    static constexpr int wellWidth = 10;
    static constexpr int wellHeight = 18;

    struct Cell {
        std::int64_t x = 0;
        std::int64_t y = 0;
        friend bool operator==(const Cell&, const Cell&) = default;
        // Row, then column: the well is walked and saved bottom row first, left to right.
        friend bool operator<(const Cell& a, const Cell& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }
    };

    struct Piece {
        Tetromino kind = Tetromino::i;
        std::int64_t rotation = 0;
        Cell origin;
        friend bool operator==(const Piece&, const Piece&) = default;
    };

    struct Pop {
        std::int64_t row = 0;
        double age = 0;
        friend bool operator==(const Pop&, const Pop&) = default;
    };

    // What happened in the model that a sound or an animation may answer; drained by the host, never saved.
    enum class Cue : std::uint8_t { rotated };

    std::int64_t lines = 0;
    std::map<Cell, Tetromino> well;
    std::optional<Piece> piece;
    Tetromino next = Tetromino::i;
    std::vector<Pop> pops;
    double holdTimer = 0;
    std::optional<double> lockTimer;
    bool isSoftDropping = false;
    std::int64_t lastClear = 0;
    std::vector<Tetromino> bag;
    double fallAccumulator = 0;
    double repeatTimer = 0;
    std::vector<Cue> cues;

    explicit BlocksGame(std::uint64_t seed);

    void step(double dt);

    // Each returns whether the piece moved; nothing moves outside a running game, during the hold after a lost
    // life, or without a piece.
    bool move(int dx);
    bool rotate(bool clockwise);
    void hardDrop();

    // The held sideways direction; a change restarts the auto-repeat and shifts at once.
    int moveDirection() const { return moveDirection_; }
    void setMoveDirection(int direction);

    // The absolute cells of a piece, in the order of its shape.
    static std::array<Cell, 4> pieceCells(Tetromino kind, std::int64_t rotation, Cell origin);
    static std::array<Cell, 4> pieceCells(const Piece& p) { return pieceCells(p.kind, p.rotation, p.origin); }
    static Piece spawnPiece(Tetromino kind);
    // The falling piece lowered as far as it fits; absent without a piece.
    std::optional<Piece> dropPosition() const;
    bool fits(Tetromino kind, std::int64_t rotation, Cell origin) const;

    std::int64_t level() const { return lines / 10; }
    static double fallSpeed(std::int64_t level);
    static double lockDelay(std::int64_t level);
    static std::int64_t lineScore(std::int64_t rows, std::int64_t level);

    std::vector<Cue> drainCues();

    bool isRestorable() const;
    bool isPlausible() const;

    nlohmann::ordered_json toJson() const;
    std::string encode() const;
    // Throws SnapshotDecodeError (or the parser's error); tests nothing but keys and types.
    static BlocksGame fromJson(const nlohmann::json& object);
    static BlocksGame decode(std::string_view payload);

private:
    friend CourtRun;
    void setUpRun();
    Tetromino drawFromBag();
    void spawn();
    void lock();
    void clearRows(const std::vector<std::int64_t>& rows);
    void loseLife();

    int moveDirection_ = 0;
};

}  // namespace lumetto
