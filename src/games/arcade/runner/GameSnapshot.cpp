// The runner's snapshot: its JSON form and the checks a decoded one must pass before it is played.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "games/arcade/ArcadeJson.h"
#include "games/arcade/runner/Game.h"

namespace lumetto {

namespace {

// Serves both the queue and the last kind, so one unknown name in either rejects the whole
// snapshot instead of being skipped.
Obstacle::Kind kindFrom(const nlohmann::json& value, const char* key) {
    const std::string raw = arcadejson::stringValue(value, key);
    const auto kind = obstacleKindFromString(raw);
    if (!kind) throw SnapshotDecodeError("Unknown obstacle kind \"" + raw + "\".");
    return *kind;
}

// The step count of a saved time (possibly one of a running sum, a little short). A time no run reaches gives
// none or a very long run, never a count that overflows; the restore checks refuse such a time anyway.
std::int64_t stepsOf(double seconds) {
    constexpr double longest = 1e12;
    // Written as a negated comparison so that NaN gives 0 along with zero and negative times;
    // infinity passes and is capped by the next line.
    if (!(seconds > 0)) return 0;
    // Rounding to the nearest step keeps a sum that ended just short: a product of 599.9999 gives
    // 600, where truncation would give 599. The cap comes before the multiplication because
    // llround has no defined result for a value outside its range.
    return std::llround(std::min(seconds, longest) * arcade::stepsPerSecond);
}

}  // namespace

nlohmann::ordered_json Game::toJson() const {
    using arcadejson::finiteForSaving;
    // The ordered object keeps insertion order, so the order of the assignments below is the order
    // of keys in the saved text.
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["state"] = std::string(lumetto::toString(state));
    o["runnerY"] = finiteForSaving(runnerY, "runnerY");
    o["velocity"] = finiteForSaving(velocity, "velocity");
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Obstacle& obstacle : obstacles) {
        // The results are dropped, as these four calls matter only for their check: toJson below
        // writes the obstacle itself, and the JSON library would dump a NaN or infinity as null.
        finiteForSaving(obstacle.x, "obstacles");
        finiteForSaving(obstacle.width, "obstacles");
        finiteForSaving(obstacle.height, "obstacles");
        finiteForSaving(obstacle.rotation, "obstacles");
        list.push_back(lumetto::toJson(obstacle));
    }
    o["obstacles"] = std::move(list);
    o["difficulty"] = lumetto::toJson(difficulty);
    o["speed"] = finiteForSaving(speed, "speed");
    o["score"] = score;
    o["best"] = best;
    o["didBeatBest"] = didBeatBest;
    o["time"] = finiteForSaving(time, "time");
    o["spawnTimer"] = finiteForSaving(spawnTimer, "spawnTimer");
    o["squash"] = finiteForSaving(squash, "squash");
    o["blink"] = finiteForSaving(blink, "blink");
    o["accumulatedTime"] = finiteForSaving(accumulatedTime, "accumulatedTime");
    o["heldTime"] = finiteForSaving(heldTime, "heldTime");
    nlohmann::ordered_json gaps = nlohmann::ordered_json::array();
    for (double g : gapVariations) gaps.push_back(finiteForSaving(g, "gapVariations"));
    o["gapVariations"] = std::move(gaps);
    nlohmann::ordered_json queue = nlohmann::ordered_json::array();
    for (Obstacle::Kind kind : obstacleQueue) queue.push_back(std::string(lumetto::toString(kind)));
    o["obstacleQueue"] = std::move(queue);
    if (lastObstacleKind) o["lastObstacleKind"] = std::string(lumetto::toString(*lastObstacleKind));
    return o;
}

std::string Game::encode() const { return toJson().dump(); }

// Fields are looked up by key, so their order in the input does not matter. The jump input fields
// (bufferedJump, jumpHeld, canExtendJump) are not in the snapshot and stay as the constructor
// leaves them. The same goes for randomWord, sprites and onNewBest, which is why
// RunnerSession::restore calls attach() afterwards.
Game Game::fromJson(const nlohmann::json& o) {
    using namespace arcadejson;
    if (!o.is_object()) throw SnapshotDecodeError("A runner snapshot must be a JSON object.");
    // Difficulty is read first because the constructor takes it. The lists are appended to further
    // down, so they match the save only while the constructor leaves them empty.
    Game game(difficultyFromJson(require(o, "difficulty")));
    game.state = readState(o, "state");
    game.runnerY = readDouble(o, "runnerY");
    game.velocity = readDouble(o, "velocity");
    for (const nlohmann::json& item : readArray(o, "obstacles")) game.obstacles.push_back(obstacleFromJson(item));
    game.speed = readDouble(o, "speed");
    game.score = readInt64(o, "score");
    game.best = readInt64(o, "best");
    game.didBeatBest = readBool(o, "didBeatBest");
    game.time = readDouble(o, "time");
    game.steps = stepsOf(game.time);
    // Rebuilding the time from the count makes the two agree exactly; with a count of 0 the time
    // stays as read.
    if (game.steps > 0) game.time = static_cast<double>(game.steps) / arcade::stepsPerSecond;
    game.spawnTimer = readDouble(o, "spawnTimer");
    game.squash = readDouble(o, "squash");
    game.blink = readDouble(o, "blink");
    game.accumulatedTime = readDouble(o, "accumulatedTime");
    game.heldTime = readDouble(o, "heldTime");
    for (const nlohmann::json& item : readArray(o, "gapVariations"))
        game.gapVariations.push_back(finiteNumber(item, "gapVariations"));
    for (const nlohmann::json& item : readArray(o, "obstacleQueue"))
        game.obstacleQueue.push_back(kindFrom(item, "obstacleQueue"));
    // A missing key and a null both mean no last kind; toJson leaves the key out in that case.
    if (auto it = o.find("lastObstacleKind"); it != o.end() && !it->is_null())
        game.lastObstacleKind = kindFrom(*it, "lastObstacleKind");
    return game;
}

Game Game::decode(std::string_view payload) { return fromJson(nlohmann::json::parse(payload)); }

bool Game::isRestorable() const {
    // The accumulated time may have either sign: -0.05 passes and 0.12 does not. The held time may
    // go past maximumHoldTime (0.24), up to 1 inclusive.
    return std::isfinite(accumulatedTime) && std::abs(accumulatedTime) <= 0.11 && std::isfinite(heldTime) &&
           heldTime >= 0 && heldTime <= 1;
}

// Comparisons with NaN fail, so a NaN anywhere answers no.
bool Game::isPlausible() const {
    if (!(std::isfinite(runnerY) && runnerY >= 0 && runnerY < 1000)) return false;
    if (!(std::isfinite(velocity) && std::abs(velocity) < 10000)) return false;
    if (!(std::isfinite(speed) && speed > 0 && speed < 10000)) return false;
    // Exactly 99 obstacles still pass; a longer list is refused before the loop looks at it.
    if (obstacles.size() > 99) return false;
    for (const Obstacle& o : obstacles) {
        // The absolute value lets through obstacles left of the court's edge, where x is negative.
        if (!(std::isfinite(o.x) && std::abs(o.x) < 10000)) return false;
        // No isfinite is needed here, since infinity fails the upper bound.
        if (!(o.width > 0 && o.width < 1000)) return false;
        if (!(o.height > 0 && o.height < 1000)) return false;
    }
    return true;
}

}  // namespace lumetto
