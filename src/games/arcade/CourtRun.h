// What the five court games share in a run: its numbers, its lifecycle (ready → running ⇄ paused → over, and
// back to ready), the phase banner's age, the buddy's face and the frame around the game's own fixed step.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "games/GameState.h"
#include "games/arcade/ArcadeConventions.h"
#include "games/arcade/BuddyFace.h"
#include "games/arcade/SplitMix64.h"

namespace lumetto::arcade {

// The part of a run that needs nothing of the game.
struct RunCore {
    static constexpr double physicsStep = arcade::physicsStep;

    GameState state = GameState::idle;
    std::int64_t score = 0;
    std::int64_t best = 0;
    bool didBeatBest = false;
    std::function<void(std::int64_t)> onNewBest;
    std::int64_t lives = 0;
    // Seconds of play.
    double time = 0;
    // Seconds since the banner of the latest phase came up; none before the first.
    std::optional<double> phaseBannerAge;
    BuddyFace buddy;
    double accumulatedTime = 0;
    SplitMix64 rng;

    // Running becomes paused and paused running; other states stay.
    void pause();
    void resume();
    // Over: the best kept, and onNewBest told once when the score beat the previous best.
    void endRun();

    // The shared keys of a snapshot, each part where it stands in every court game's object: the head
    // ("state", "score", "best", "didBeatBest", "lives"), the clock ("time", "phaseBannerAge" while one
    // shows) and the tail ("accumulatedTime", "rng"). The readers throw SnapshotDecodeError.
    void writeHead(nlohmann::ordered_json& object) const;
    void writeClock(nlohmann::ordered_json& object) const;
    void writeTail(nlohmann::ordered_json& object) const;
    void readHead(const nlohmann::json& object);
    void readClock(const nlohmann::json& object);
    void readTail(const nlohmann::json& object);

protected:
    RunCore(std::uint64_t seed, std::int64_t startingLives) : lives(startingLives), rng(seed) {}
    // A new run's numbers, running; the best and the blink's clock stay.
    void startRun(std::int64_t startingLives);
    // A usable frame's time moves the face and the banner, and the play in fixed steps while it runs.
    void advanceRun(double dt, const std::function<void(double)>& step);
};

// A court game's model derives from CourtRun<itself, its lives>, and gives:
//   void setUpRun()    - its part of a new run, after the shared numbers are reset and the state is running;
//   void setUpReady()  - what differs in a game laid out ready from one just started (optional);
//   void animate(dt)   - what moves every frame in any state besides the face and the banner (optional;
//                        by default its `pops` flashes age, when it has them);
//   void step(dt)      - one fixed step of play.
template <class Model, std::int64_t startingLives>
class CourtRun : public RunCore {
public:
    void newGame() {
        startRun(startingLives);
        self().setUpRun();
    }

    // A new game laid out and left ready.
    void resetToReady() {
        newGame();
        state = GameState::idle;
        self().setUpReady();
    }

    void advance(double dt) {
        if (!isUsableFrameTime(dt)) return;
        self().animate(dt);
        advanceRun(dt, [this](double stepTime) { self().step(stepTime); });
    }

protected:
    explicit CourtRun(std::uint64_t seed) : RunCore(seed, startingLives) {}

    void setUpReady() {}
    void animate(double dt) {
        if constexpr (requires(Model& m) { m.pops; }) ageFlashes(self().pops, dt);
    }

private:
    Model& self() { return static_cast<Model&>(*this); }
};

}  // namespace lumetto::arcade
