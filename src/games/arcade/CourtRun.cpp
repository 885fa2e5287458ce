/*
 * Carries the court games' shared run state from start to end, and to and from JSON.
 * CourtRun::newGame calls startRun before the model's own set-up, and CourtRun::advance hands each
 * usable frame to advanceRun, which drives the fixed steps. Saving and loading are split into
 * matching head, clock and tail parts, so a caller can place its own keys between them.
 */
#include "games/arcade/CourtRun.h"

#include "games/arcade/ArcadeJson.h"

namespace lumetto::arcade {

void RunCore::pause() {
    if (state == GameState::running) state = GameState::paused;
}

void RunCore::resume() {
    if (state == GameState::paused) state = GameState::running;
}

void RunCore::endRun() { arcade::endRun(state, score, best, didBeatBest, onNewBest); }

void RunCore::startRun(std::int64_t startingLives) {
    score = 0;
    lives = startingLives;
    didBeatBest = false;
    time = 0;
    phaseBannerAge.reset();
    // Drops the leftover time that runFixedSteps keeps when a step ends the run.
    accumulatedTime = 0;
    buddy.settle();
    state = GameState::running;
}

void RunCore::advanceRun(double dt, const std::function<void(double)>& step) {
    buddy.advance(dt);
    // Ages by the whole dt even while paused, whereas play is capped: from an empty accumulator, a
    // 0.5 s frame adds 0.5 here but runs only 24 steps.
    if (phaseBannerAge) *phaseBannerAge += dt;
    runFixedSteps(accumulatedTime, dt, [this] { return state == GameState::running; }, step);
}

void RunCore::writeHead(nlohmann::ordered_json& o) const {
    o["state"] = std::string(toString(state));
    o["score"] = score;
    o["best"] = best;
    o["didBeatBest"] = didBeatBest;
    o["lives"] = lives;
}

void RunCore::writeClock(nlohmann::ordered_json& o) const {
    using arcadejson::finiteForSaving;
    o["time"] = finiteForSaving(time, "time");
    if (phaseBannerAge) o["phaseBannerAge"] = finiteForSaving(*phaseBannerAge, "phaseBannerAge");
}

void RunCore::writeTail(nlohmann::ordered_json& o) const {
    o["accumulatedTime"] = arcadejson::finiteForSaving(accumulatedTime, "accumulatedTime");
    o["rng"] = lumetto::toJson(rng);
}

void RunCore::readHead(const nlohmann::json& o) {
    using namespace arcadejson;
    state = readState(o, "state");
    score = readInt64(o, "score");
    best = readInt64(o, "best");
    didBeatBest = readBool(o, "didBeatBest");
    lives = readInt64(o, "lives");
}

void RunCore::readClock(const nlohmann::json& o) {
    time = arcadejson::readDouble(o, "time");
    phaseBannerAge = arcadejson::readOptionalDouble(o, "phaseBannerAge");
}

void RunCore::readTail(const nlohmann::json& o) {
    accumulatedTime = arcadejson::readDouble(o, "accumulatedTime");
    rng = splitMix64FromJson(arcadejson::require(o, "rng"));
}

}  // namespace lumetto::arcade
