// The snake on a 30 × 10 grid: it turns on command, grows by eating, and dies leaving the grid, entering itself
// or, during the walls twist, the border. Every fifth food brings a new twist. One life.
#pragma once

#include <compare>
#include <cstdint>
#include <deque>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "games/GameState.h"
#include "games/arcade/CourtRun.h"
#include "platform/base/Geometry.h"

namespace lumetto {

class SnakeGame final : public arcade::CourtRun<SnakeGame, 1> {
public:
    using State = GameState;

    enum class Direction : std::uint8_t { up, down, left, right };
    enum class Twist : std::uint8_t { goldFood, jumpyFood, narrowWalls };

    struct Cell {
        std::int64_t x = 0;
        std::int64_t y = 0;
        friend auto operator<=>(const Cell&, const Cell&) = default;
    };

    static constexpr int columns = 30;
    static constexpr int rows = 10;
    // Points per cell when drawn and when a pointer is compared with the board.
    static constexpr double cellSize = 10;

    // The game's own stored fields in snapshot order, the shared ones standing around them.
    std::int64_t foodsEaten = 0;
    std::deque<Cell> body;  // head first
    Direction heading = Direction::right;
    std::vector<Direction> turnQueue;
    std::optional<Cell> food;
    bool foodIsGold = false;
    double foodAge = 0;
    std::optional<Twist> twist;
    double wallTimer = 0;
    double holdTimer = 0;
    std::int64_t growPending = 0;
    double tickAccumulator = 0;
    std::int64_t foodHopCounter = 0;

    explicit SnakeGame(std::uint64_t seed = 0);

    // Queues a turn while running; at most two wait, and none reverses the last direction.
    void turn(Direction direction);
    // Turns towards a point of the board (points, y up) when it lies more than half a cell off the line.
    void steer(Point toward);

    // The direction of the next move: the first queued turn, else the heading.
    Direction pendingHeading() const { return turnQueue.empty() ? heading : turnQueue.front(); }
    // The level every curve uses; a negative count reads as 0.
    std::int64_t level() const { return std::max<std::int64_t>(foodsEaten, 0) / 5; }
    double moveInterval() const;
    // How long the present food keeps: shorter at higher levels, at most 2.5 s for gold food.
    double foodLifetime() const;
    std::int64_t foodValue() const;
    double foodTimeLeft() const { return std::max(foodLifetime() - foodAge, 0.0); }
    bool isWallSolid() const { return twist == Twist::narrowWalls && wallTimer == 0; }
    // A border cell while the walls twist runs, solid yet or not.
    bool isWallCell(const Cell& cell) const { return twist == Twist::narrowWalls && isBorder(cell); }
    // The share of the current move already collected: 0 when ready or holding, 0.5 when over, at most 1.
    double moveProgress() const;

    static bool isBorder(const Cell& c) { return c.x == 0 || c.x == columns - 1 || c.y == 0 || c.y == rows - 1; }
    static bool isInside(const Cell& c) { return c.x >= 0 && c.x < columns && c.y >= 0 && c.y < rows; }
    static Cell moved(const Cell& c, Direction d);
    static Direction reverse(Direction d);
    static Point centre(const Cell& c) {
        return Point{(static_cast<double>(c.x) + 0.5) * cellSize, (static_cast<double>(c.y) + 0.5) * cellSize};
    }

    // The model's own check of a decoded snapshot's timers.
    bool isRestorable() const;
    // The saves' check that every value is one the game can run with.
    bool isPlausible() const;

    nlohmann::ordered_json toJson() const;
    std::string encode() const;
    // Throws SnapshotDecodeError (or the parser's error for malformed text); tests nothing but types.
    static SnakeGame fromJson(const nlohmann::json& object);
    static SnakeGame decode(std::string_view payload);

private:
    friend CourtRun;
    void setUpRun();
    void setUpReady() { holdTimer = 0; }
    void step(double dt);
    void resetBoard();
    void restart();
    void placeFood();
    void hopFood();
    void moveOneCell();
    void eat();
    void chooseTwist();
    void crash();
    bool isBodyCell(const Cell& c) const;
};

std::string_view toString(SnakeGame::Direction direction);
std::string_view toString(SnakeGame::Twist twist);

}  // namespace lumetto
