// The runner's street: difficulty tables and curves, the obstacle record and its fourteen kinds.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "platform/base/Geometry.h"

namespace lumetto {

enum class Difficulty : std::uint8_t { easy, medium, hard };

inline constexpr std::array<Difficulty, 3> allDifficulties{Difficulty::easy, Difficulty::medium, Difficulty::hard};

struct DifficultyTuning {
    double ramp;        // time constant of both curves, seconds
    double startSpeed;  // points/s at time 0
    double maxSpeed;    // points/s the curve approaches; also caps the gap's look-ahead
    double gapStart;    // seconds
    double gapEnd;      // seconds
    double gapSlope;    // look-ahead speed added in the minimum gap, points/s
};

inline constexpr std::array<DifficultyTuning, 3> difficultyTunings{{
    {110, 140, 225, 1.0, 0.88, 2.3181818181818183},
    {90, 160, 285, 0.9, 0.8, 4.166666666666666},
    {75, 185, 330, 0.84, 0.76, 5.8},
}};

constexpr const DifficultyTuning& tuning(Difficulty d) { return difficultyTunings[static_cast<std::size_t>(d)]; }

// The case name, which is also the difficulty of a finished run on the leaderboard.
std::string_view toString(Difficulty d);
std::optional<Difficulty> difficultyFromString(std::string_view name);

// {"medium":{}}. Reading wants exactly one recognised key whose value is an object.
nlohmann::ordered_json toJson(Difficulty d);
Difficulty difficultyFromJson(const nlohmann::json& value);
Difficulty difficultyFromJson(const nlohmann::ordered_json& value);

// Street speed in points/s at time t; w is the room ahead of the runner (playfield width − runner x), which
// caps the speed on a narrow panel at (w − 20) / 0.8, never below 80.
double runSpeed(Difficulty d, double t, double w);

// Seconds until the next spawn after an obstacle of width ow at speed s; r is the shuffled variation.
double obstacleGap(Difficulty d, double t, double ow, double s, double r);

struct Obstacle {
    enum class Kind : std::uint8_t {
        cone,
        hydrant,
        bench,
        mailbox,
        trashCan,
        barrier,
        lampPost,
        parkingMeter,
        bikeRack,
        planter,
        puddle,
        boxStack,
        rollingBall,
        pairedCones,
    };
    static constexpr std::size_t kindCount = 14;

    double x = 0;
    double width = 0;
    double height = 0;
    Kind kind = Kind::cone;
    double rotation = 0;  // radians; only a rolling ball turns

    static Size size(Kind kind);
    friend bool operator==(const Obstacle&, const Obstacle&) = default;
};

// Every kind in case order: the order of the runner's kind bag and of the sprite table.
extern const std::array<Obstacle::Kind, Obstacle::kindCount> allObstacleKinds;

std::string_view toString(Obstacle::Kind kind);
std::optional<Obstacle::Kind> obstacleKindFromString(std::string_view raw);

// {"x", "width", "height", "kind", "rotation"}, all required.
nlohmann::ordered_json toJson(const Obstacle& obstacle);
Obstacle obstacleFromJson(const nlohmann::json& value);

}  // namespace lumetto
