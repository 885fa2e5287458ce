/*
 * Computes how fast the street runs and how long to wait between obstacles, and converts
 * difficulties and obstacles to and from JSON. Speed and gap share one exponential curve, fed with
 * the constants of the chosen difficulty. Names and sizes come from tables indexed by enum value,
 * so the order of the tables and of the enums has to stay the same. Reading JSON throws
 * SnapshotDecodeError on an unknown obstacle kind or a malformed difficulty.
 */
#include "games/arcade/runner/StreetWorld.h"

#include <algorithm>
#include <cmath>

#include "games/arcade/ArcadeJson.h"

namespace lumetto {

namespace {

constexpr std::array<std::string_view, 3> difficultyNames{"easy", "medium", "hard"};

struct KindEntry {
    std::string_view raw;
    double width;
    double height;
};

// Kept in the order of Obstacle::Kind, which indexes it. The names are also written to JSON and
// used in asset paths, so renaming one affects both.
constexpr std::array<KindEntry, Obstacle::kindCount> kindTable{{
    {"cone", 14, 18},
    {"hydrant", 16, 23},
    {"bench", 32, 22},
    {"mailbox", 16, 30},
    {"trashCan", 18, 23},
    {"barrier", 32, 25},
    {"lampPost", 15, 44},
    {"parkingMeter", 11, 29},
    {"bikeRack", 23, 21},
    {"planter", 28, 21},
    {"puddle", 42, 6},
    {"boxStack", 18, 36},
    {"rollingBall", 18, 18},
    {"pairedCones", 40, 16},
}};

// Both curves approach their end value with the difficulty's time constant; before time 0 they hold the start.
double approach(double start, double end, double t, double ramp) {
    // Written as a negated comparison so that a NaN time also yields the start value.
    if (!(t >= 0)) return start;
    // After one time constant about 63% of the way is covered: easy speed at t = 110 is 140 + 85 *
    // 0.632, roughly 193.7.
    return start + (end - start) * (1 - std::exp(-t / ramp));
}

template <class J>
Difficulty difficultyFrom(const J& value) {
    constexpr const char* message = "Invalid number of keys found, expected one.";
    if (!value.is_object()) throw SnapshotDecodeError("Expected an object for \"difficulty\".");
    std::optional<Difficulty> found;
    // Unknown keys are skipped, but none or several recognised ones are an error; past that check,
    // found holds a value.
    int recognised = 0;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (auto d = difficultyFromString(it.key())) {
            found = d;
            ++recognised;
        }
    }
    if (recognised != 1) throw SnapshotDecodeError(message);
    if (!value.at(std::string(toString(*found))).is_object())
        throw SnapshotDecodeError("Expected an object for \"" + std::string(toString(*found)) + "\".");
    return *found;
}

}  // namespace

const std::array<Obstacle::Kind, Obstacle::kindCount> allObstacleKinds = [] {
    std::array<Obstacle::Kind, Obstacle::kindCount> kinds{};
    for (std::size_t i = 0; i < kinds.size(); ++i) kinds[i] = static_cast<Obstacle::Kind>(i);
    return kinds;
}();

std::string_view toString(Difficulty d) { return difficultyNames[static_cast<std::size_t>(d)]; }

std::optional<Difficulty> difficultyFromString(std::string_view name) {
    for (std::size_t i = 0; i < difficultyNames.size(); ++i)
        if (difficultyNames[i] == name) return static_cast<Difficulty>(i);
    return std::nullopt;
}

nlohmann::ordered_json toJson(Difficulty d) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object[std::string(toString(d))] = nlohmann::ordered_json::object();
    return object;
}

Difficulty difficultyFromJson(const nlohmann::json& value) { return difficultyFrom(value); }
Difficulty difficultyFromJson(const nlohmann::ordered_json& value) { return difficultyFrom(value); }

double runSpeed(Difficulty d, double t, double w) {
    const DifficultyTuning& k = tuning(d);
    // The room ahead sets the cap: w = 200 allows 225, while w = 60 would allow 50 and is raised
    // to 80. The outer min keeps the cap within the difficulty's top speed.
    const double cap = std::min(std::max((w - 20) / 0.8, 80.0), k.maxSpeed);
    return std::min(approach(k.startSpeed, k.maxSpeed, t, k.ramp), cap);
}

double obstacleGap(Difficulty d, double t, double ow, double s, double r) {
    const DifficultyTuning& k = tuning(d);
    // The variation adds 0 to 0.26 seconds; r outside 0 to 1 is held at the nearer end.
    const double jitter = r < 0 ? 0 : (r < 1 ? 0.26 * r : 0.26);
    const double base = approach(k.gapStart, k.gapEnd, t, k.ramp);
    // Matters most at low speed: on hard with s = 80 it is 0.76 * 85.8 / 80, about 0.815 s, which
    // exceeds the curve's end value of 0.76. The speed s must not be zero, as it divides here and
    // below.
    const double minimum = 0.76 * std::min(s + k.gapSlope, k.maxSpeed) / s;
    // The first term is the time the obstacle needs to pass by its own width: 40 points at speed
    // 200 take 0.2 s.
    return ow / s + std::max(base, minimum) + jitter;
}

Size Obstacle::size(Kind kind) {
    const KindEntry& entry = kindTable[static_cast<std::size_t>(kind)];
    return Size{entry.width, entry.height};
}

std::string_view toString(Obstacle::Kind kind) { return kindTable[static_cast<std::size_t>(kind)].raw; }

std::optional<Obstacle::Kind> obstacleKindFromString(std::string_view raw) {
    for (std::size_t i = 0; i < kindTable.size(); ++i)
        if (kindTable[i].raw == raw) return static_cast<Obstacle::Kind>(i);
    return std::nullopt;
}

nlohmann::ordered_json toJson(const Obstacle& obstacle) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["x"] = obstacle.x;
    object["width"] = obstacle.width;
    object["height"] = obstacle.height;
    object["kind"] = std::string(toString(obstacle.kind));
    object["rotation"] = obstacle.rotation;
    return object;
}

Obstacle obstacleFromJson(const nlohmann::json& value) {
    using namespace arcadejson;
    Obstacle obstacle;
    // The stored size is taken as it is, not looked up from the kind.
    obstacle.x = readDouble(value, "x");
    obstacle.width = readDouble(value, "width");
    obstacle.height = readDouble(value, "height");
    const std::string raw = stringValue(require(value, "kind"), "kind");
    const auto kind = obstacleKindFromString(raw);
    if (!kind) throw SnapshotDecodeError("Unknown obstacle kind \"" + raw + "\".");
    obstacle.kind = *kind;
    obstacle.rotation = readDouble(value, "rotation");
    return obstacle;
}

}  // namespace lumetto
