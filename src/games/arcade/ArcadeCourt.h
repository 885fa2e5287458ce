// What the court games (pong, breakout) share in their snapshots: the JSON forms of points, sizes and
// rectangles, the refusal of non-finite values, and the court and ball plausibility checks.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "games/arcade/ArcadeJson.h"
#include "platform/base/Geometry.h"

namespace lumetto::arcadejson {

// A non-finite value would be written as null and could not be read back; the save is refused instead.
inline double finiteForSaving(double value, const char* key) {
    if (!std::isfinite(value)) throw std::domain_error(std::string("Value \"") + key + "\" is not finite.");
    return value;
}

inline nlohmann::ordered_json pointJson(Point p, const char* key) {
    return nlohmann::ordered_json::array({finiteForSaving(p.x, key), finiteForSaving(p.y, key)});
}

inline nlohmann::ordered_json sizeJson(Size s, const char* key) {
    return nlohmann::ordered_json::array({finiteForSaving(s.width, key), finiteForSaving(s.height, key)});
}

// [[x, y], [width, height]]
inline nlohmann::ordered_json rectJson(const Rect& r, const char* key) {
    return nlohmann::ordered_json::array({pointJson(r.origin, key), sizeJson(r.size, key)});
}

template <class J>
Rect rectValue(const J& value, const char* key) {
    if (!value.is_array() || value.size() != 2)
        throw SnapshotDecodeError("Expected [[x, y], [width, height]] for \"" + std::string(key) + "\".");
    return Rect(pointValue(value[0], key), sizeValue(value[1], key));
}

// Comparisons with NaN fail, so a NaN answers no.
inline bool isPlausibleCourt(Size court) {
    return std::isfinite(court.width) && std::isfinite(court.height) && court.width >= 100 && court.width <= 4000 &&
           court.height >= 50 && court.height <= 2000;
}

inline bool isPlausibleBall(Point centre, Point velocity, double size) {
    auto within = [](double v, double limit) { return std::isfinite(v) && std::abs(v) < limit; };
    return within(centre.x, 10000) && within(centre.y, 10000) && within(velocity.x, 10000) &&
           within(velocity.y, 10000) && std::isfinite(size) && size > 0 && size < 100;
}

}  // namespace lumetto::arcadejson
