// The role through which the save store keeps the six arcade models: each model encodes its whole state as
// one JSON object and decodes from it; the restore accepts only a model the game can run with.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Files.h"

namespace lumetto {

// A model fills the role with:
//   static T decode(std::string_view json)  - throws the decoder's error for malformed or mistyped JSON;
//   std::string encode() const              - the snapshot JSON, the same bytes for the same state;
//   score, best (std::int64_t), time (seconds, double), onNewBest (std::function<void(std::int64_t)>),
//     plain read-write members; onNewBest is not part of the JSON;
//   bool isRestorable() const               - the model's own check of its timers after decoding;
//   bool isPlausible() const                - every value is one the game can run with;
//   void pause()                            - running becomes paused, other states stay.
template <class T>
concept ArcadeSnapshot = std::movable<T> && requires(T model, const T& constModel, std::string_view json) {
    { T::decode(json) } -> std::same_as<T>;
    { constModel.encode() } -> std::convertible_to<std::string>;
    { model.score } -> std::same_as<std::int64_t&>;
    { model.best } -> std::same_as<std::int64_t&>;
    { model.time } -> std::same_as<double&>;
    { model.onNewBest } -> std::same_as<std::function<void(std::int64_t)>&>;
    { constModel.isRestorable() } -> std::same_as<bool>;
    { constModel.isPlausible() } -> std::same_as<bool>;
    model.pause();
};

// A decoded snapshot that holds values the game cannot run with.
struct ArcadeRestoreError : std::runtime_error {
    ArcadeRestoreError() : std::runtime_error("The saved game holds values the game cannot run with.") {}
};

namespace arcadesave {

inline constexpr std::int64_t maximumScore = 1'000'000'000'000;
// Play time must stay below this many seconds.
inline constexpr double timeLimit = 1'000'000'000.0;

// The stored best a game takes: one outside the restore checks' bounds would make its save refused at the next
// start, so it is read as the nearest value inside them.
inline std::int64_t validBest(std::int64_t best) { return std::clamp<std::int64_t>(best, 0, maximumScore); }

// The checks every arcade restore applies on top of the model's own: score and best in 0…10^12, time finite
// in [0, 10^9) (minus zero counts as zero), then isRestorable and isPlausible.
template <ArcadeSnapshot T>
bool passesRestoreChecks(const T& model) {
    if (model.score < 0 || model.score > maximumScore) return false;
    if (model.best < 0 || model.best > maximumScore) return false;
    if (!std::isfinite(model.time) || !(model.time >= 0) || !(model.time < timeLimit)) return false;
    if (!model.isRestorable()) return false;
    return model.isPlausible();
}

}  // namespace arcadesave

// Decodes a new model from a slot payload, checks it and pauses it. Throws ArcadeRestoreError for a model that
// fails a check, and the decoder's own error for malformed JSON; the caller keeps its model.
template <ArcadeSnapshot T>
T decodeArcadeSave(const files::Bytes& payload) {
    T model = T::decode(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
    if (!arcadesave::passesRestoreChecks(model))
        throw ArcadeRestoreError();
    model.pause();
    return model;
}

// The slot payload of a model.
template <ArcadeSnapshot T>
files::Bytes encodeArcadeSave(const T& model) {
    const std::string json = model.encode();
    return files::Bytes(json.begin(), json.end());
}

}  // namespace lumetto
