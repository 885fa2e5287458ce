// The court games' buddy as it reacts to play: a squash that eases off after a hit, a squint after a loss, a hop
// when a new phase comes, and the blink that cycles in every state.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace lumetto::arcade {

struct BuddyFace {
    // How long a hop lasts and how long a squint holds, in seconds.
    static constexpr double hopDuration = 0.36;
    static constexpr double squintDuration = 0.7;

    double squash = 0;
    double squint = 0;
    // Seconds into the hop; none between hops.
    std::optional<double> hop;
    // Seconds into the blink cycle.
    double blink = 0;

    // One frame in any state: the blink cycles, the squash decays and lands on 0, the squint runs down and a hop
    // ends after hopDuration.
    void advance(double dt);
    // A new run starts with a still face; the blink keeps its clock.
    void settle() {
        squash = 0;
        squint = 0;
        hop.reset();
    }

    // The game's events.
    void squashBy(double amount) { squash = amount; }
    void wince() { squint = squintDuration; }
    void cheer() { hop = 0.0; }

    bool eyesShut() const;
    // The height above its place at this moment of a hop that peaks at `peak`.
    double lift(double peak) const;
    // Seconds until the face next changes by itself: 0 while the squash or a hop moves it, else until the eyes
    // next open or shut, a hair past the moment.
    double restFor() const;

    // The snapshot keys "buddySquash", "buddySquint", "buddyHop" (left out between hops) and "blink", written
    // where the caller stands in its object; a game that keeps a key between them writes the two parts apart.
    void writeMotion(nlohmann::ordered_json& object) const;
    void writeBlink(nlohmann::ordered_json& object) const;
    void write(nlohmann::ordered_json& object) const {
        writeMotion(object);
        writeBlink(object);
    }
    // Throws SnapshotDecodeError for a missing or mistyped key.
    static BuddyFace read(const nlohmann::json& object);

    friend bool operator==(const BuddyFace&, const BuddyFace&) = default;
};

}  // namespace lumetto::arcade
