// Strict readers for the arcade snapshots (every key present and of its type, numbers finite) and the writers
// that refuse a value JSON cannot carry.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "games/arcade/runner/Game.h"
#include "platform/base/Geometry.h"

namespace lumetto {

// The one error of a snapshot that cannot be decoded; the message names the key.
struct SnapshotDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace arcadejson {

template <class J>
const J& require(const J& object, const char* key) {
    if (!object.is_object()) throw SnapshotDecodeError("Expected an object holding \"" + std::string(key) + "\".");
    auto it = object.find(key);
    if (it == object.end()) throw SnapshotDecodeError("Missing key \"" + std::string(key) + "\".");
    return *it;
}

// A number that the game can run with: JSON has no infinities, but an overflowing literal parses to one.
template <class J>
double finiteNumber(const J& value, const char* key) {
    if (!value.is_number()) throw SnapshotDecodeError("Expected a number for \"" + std::string(key) + "\".");
    const double d = value.template get<double>();
    if (!std::isfinite(d)) throw SnapshotDecodeError("Expected a finite number for \"" + std::string(key) + "\".");
    return d;
}

template <class J>
double readDouble(const J& object, const char* key) {
    return finiteNumber(require(object, key), key);
}

template <class J>
std::optional<double> readOptionalDouble(const J& object, const char* key) {
    if (!object.is_object()) throw SnapshotDecodeError("Expected an object holding \"" + std::string(key) + "\".");
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return finiteNumber(*it, key);
}

template <class J>
std::int64_t int64Value(const J& value, const char* key) {
    if (value.is_number_unsigned()) {
        const auto u = value.template get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw SnapshotDecodeError("Integer out of range for \"" + std::string(key) + "\".");
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.template get<std::int64_t>();
    throw SnapshotDecodeError("Expected an integer for \"" + std::string(key) + "\".");
}

template <class J>
std::int64_t readInt64(const J& object, const char* key) {
    return int64Value(require(object, key), key);
}

template <class J>
bool readBool(const J& object, const char* key) {
    const J& value = require(object, key);
    if (!value.is_boolean()) throw SnapshotDecodeError("Expected a boolean for \"" + std::string(key) + "\".");
    return value.template get<bool>();
}

template <class J>
std::string stringValue(const J& value, const char* key) {
    if (!value.is_string()) throw SnapshotDecodeError("Expected a string for \"" + std::string(key) + "\".");
    return value.template get<std::string>();
}

template <class J>
const J& readArray(const J& object, const char* key) {
    const J& value = require(object, key);
    if (!value.is_array()) throw SnapshotDecodeError("Expected an array for \"" + std::string(key) + "\".");
    return value;
}

// A point as [x, y] and a size as [width, height], both finite.
template <class J>
Point pointValue(const J& value, const char* key) {
    if (!value.is_array() || value.size() != 2)
        throw SnapshotDecodeError("Expected [x, y] for \"" + std::string(key) + "\".");
    return Point{finiteNumber(value[0], key), finiteNumber(value[1], key)};
}

template <class J>
Size sizeValue(const J& value, const char* key) {
    if (!value.is_array() || value.size() != 2)
        throw SnapshotDecodeError("Expected [width, height] for \"" + std::string(key) + "\".");
    return Size{finiteNumber(value[0], key), finiteNumber(value[1], key)};
}

// The game state from its raw string.
template <class J>
GameState readState(const J& object, const char* key) {
    const std::string raw = stringValue(require(object, key), key);
    const auto state = gameStateFromString(raw);
    if (!state) throw SnapshotDecodeError("Unknown game state \"" + raw + "\".");
    return *state;
}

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

}  // namespace arcadejson
}  // namespace lumetto
