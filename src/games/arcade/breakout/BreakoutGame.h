// Breakout: a paddle along the bottom of the court keeps a ball in play against a wall of bricks in twelve
// columns; every cleared wall starts a tougher board. Court coordinates in points, origin bottom-left, y up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "games/arcade/CourtRun.h"
#include "platform/base/Geometry.h"

namespace lumetto {

class BreakoutGame : public arcade::CourtRun<BreakoutGame, 3> {
public:
    static constexpr int columns = 12;

    struct Brick {
        std::int64_t column = 0;
        std::int64_t row = 0;
        friend bool operator==(const Brick&, const Brick&) = default;
        // Row, then column: bricks are hit, drawn and saved bottom row first, left to right.
        friend bool operator<(const Brick& a, const Brick& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        }
    };

    struct Pop {
        Rect rect;
        std::int64_t row = 0;
        double age = 0;
        friend bool operator==(const Pop&, const Pop&) = default;
    };

    // What happened that a sound may answer; drained by the host, never saved.
    enum class Cue : std::uint8_t { wallBounce };

    std::int64_t boardsCleared = 0;
    Size court{320, 120};
    double paddleX = 160;
    Point ballCenter{160, 13};
    Point ballVelocity;
    double ballSize = 6;
    std::set<Brick> bricks;
    std::map<Brick, std::int64_t> hits;
    std::vector<Pop> pops;
    double serveTimer = 0;
    std::int64_t rally = 0;
    // Held inputs written by the host; not saved.
    double moveDirection = 0;
    std::optional<double> pointerTarget;
    std::vector<Cue> cues;

    explicit BreakoutGame(std::uint64_t seed);

    void step(double dt);

    // b = max(boardsCleared, 0), the progress count of every curve.
    std::int64_t board() const { return std::max<std::int64_t>(boardsCleared, 0); }
    static double paddleWidth(std::int64_t board);
    static std::int64_t rowCount(std::int64_t board);
    static std::int64_t toughRowCount(std::int64_t board);
    static double launchSpeed(std::int64_t board);
    static double launchAngleLimit(std::int64_t board);
    // The standing bricks and tough hits of a fresh board.
    static std::set<Brick> layout(std::int64_t board);
    static std::map<Brick, std::int64_t> toughHits(std::int64_t board, const std::set<Brick>& bricks);

    Rect paddleRect() const;
    Rect ballRect() const;
    Rect brickRect(const Brick& brick) const;

    std::vector<Cue> drainCues();

    bool isRestorable() const;
    bool isPlausible() const;

    nlohmann::ordered_json toJson() const;
    std::string encode() const;
    static BreakoutGame fromJson(const nlohmann::json& object);
    static BreakoutGame decode(std::string_view payload);

private:
    friend CourtRun;
    void setUpRun();
    void setUpReady() { serveTimer = 0; }
    void buildBoard();
    void serve();
    void launch();
    void movePaddle(double dt);
    void paddleBounce();
};

}  // namespace lumetto
