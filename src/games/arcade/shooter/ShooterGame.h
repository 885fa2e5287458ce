// The fixed-screen shooter: a marching formation, bunkers, a saucer once per wave and, from the sixth wave on,
// diving enemies. One life. Court points with the origin at the bottom-left and y up.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "games/GameState.h"
#include "games/arcade/CourtRun.h"
#include "platform/base/Geometry.h"

namespace lumetto {

class ShooterGame final : public arcade::CourtRun<ShooterGame, 1> {
public:
    using State = GameState;

    // A formation slot; row 0 is the lowest.
    struct Enemy {
        std::int64_t column = 0;
        std::int64_t row = 0;
        friend auto operator<=>(const Enemy&, const Enemy&) = default;
    };
    struct Shot {
        Rect rect;
        double speed = 0;  // points per second along y
        friend bool operator==(const Shot&, const Shot&) = default;
    };
    // A hit flash; row −1 is the saucer's.
    struct Pop {
        Rect rect;
        std::int64_t row = 0;
        double age = 0;
        friend bool operator==(const Pop&, const Pop&) = default;
    };
    // A bunker cell in 3-point units.
    struct Cell {
        std::int64_t x = 0;
        std::int64_t y = 0;
        friend auto operator<=>(const Cell&, const Cell&) = default;
    };
    struct Dive {
        Enemy enemy;
        double dx = 0, dy = 0, age = 0;
        friend bool operator==(const Dive&, const Dive&) = default;
    };

    // The game's own stored fields in snapshot order, the shared ones standing around them.
    std::int64_t wavesCleared = 0;
    Size court{320, 120};
    double shipX = 160;
    // Ordered, so iteration (hit tests, drawing) and the saved bytes do not depend on hashing.
    std::set<Enemy> enemies;
    Point formationOffset;
    double marchDirection = 1;
    std::int64_t marchFrame = 0;
    std::vector<Shot> playerShots;
    std::vector<Shot> enemyShots;
    std::vector<Pop> pops;
    std::set<Cell> bunkerCells;
    std::optional<Rect> saucer;
    double saucerDirection = 1;
    bool saucerDone = false;
    std::optional<Dive> dive;
    double spawnTimer = 0;
    // Held inputs, written by the host; not saved.
    double moveDirection = 0;
    std::optional<double> pointerTarget;
    bool isFiring = false;
    double marchTimer = 0;
    double fireTimer = 0;
    double saucerTimer = 0;
    double diveTimer = 0;
    double autoFireTimer = 0;

    explicit ShooterGame(std::uint64_t seed = 0);

    // One player shot, when running, not frozen and fewer than three are in flight.
    void fire();

    // The wave index every curve uses; a negative count reads as 0.
    std::int64_t wave() const { return std::max<std::int64_t>(wavesCleared, 0); }
    std::int64_t rowCount() const;
    double marchInterval() const;
    double volleyInterval() const;
    double diveInterval() const;
    double enemyShotSpeed() const;
    std::int64_t shotsPerVolley() const;
    // The formation of wave w: full block, checkerboard under a full top row, or funnel, by w mod 3.
    static std::set<Enemy> formation(std::int64_t wave);

    static Rect shipRect(double shipX) { return Rect(shipX - 7, 4, 14, 12); }
    static Rect cellRect(const Cell& cell) { return Rect(3.0 * cell.x, 3.0 * cell.y, 3, 3); }
    // The slot's rectangle without any dive displacement.
    Rect enemyRect(const Enemy& enemy) const;
    // Where the enemy is shown: a diving enemy swings out towards the ship and back.
    Rect displayedRect(const Enemy& enemy) const;

    // The model's own check of a decoded snapshot's timers.
    bool isRestorable() const;
    // The saves' check that every value is one the game can run with.
    bool isPlausible() const;

    nlohmann::ordered_json toJson() const;
    std::string encode() const;
    // Throws SnapshotDecodeError (or the parser's error for malformed text); tests nothing but types.
    static ShooterGame fromJson(const nlohmann::json& object);
    static ShooterGame decode(std::string_view payload);

private:
    friend CourtRun;
    void setUpRun();
    void setUpReady() { spawnTimer = 0; }
    void step(double dt);
    void setUpWave();
    void respawnShip();
    void rebuildBunkers();
    // Lowest living enemy of each column, in ascending column order.
    std::vector<Enemy> shooters() const;
    // Removes every cell the shot overlaps; true when at least one went.
    bool hitBunker(const Rect& shot);
    void loseLife(bool byInvasion);
    void clearWave();
    // March and dive answer false when the run ended, so the step stops there.
    bool march(double dt);
    void volley(double dt);
    void moveSaucer(double dt);
    bool moveDive(double dt);
    void moveShots(double dt);
};

}  // namespace lumetto
