/*
 * Counts launches, visits, play time and scores in one in-memory snapshot and stores it as JSON in
 * the user defaults. The constructor loads the earlier record, each recording method changes the
 * snapshot, and save then writes all of it, not just the change. Decoding is all or nothing: a
 * record that fails any check is dropped and counting starts from zero. Integer totals stop at
 * their maximum instead of wrapping.
 */
#include "app/UsageStatisticsStore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "games/arcade/ArcadeJson.h"
#include "platform/base/Defaults.h"

namespace lumetto {

namespace {

using Json = nlohmann::ordered_json;
constexpr std::int64_t counterMax = std::numeric_limits<std::int64_t>::max();

// Counters stop at the top of their range: a wrapped count would read as a negative number of launches.
// Only amounts of zero or more are ever added.
std::int64_t saturatingAdd(std::int64_t total, std::int64_t amount) {
    // Compares before adding, since signed overflow is undefined. With total at counterMax - 1 and
    // amount 3, the limit is counterMax - 3, so the result is counterMax and the sum is never
    // formed.
    return total > counterMax - amount ? counterMax : total + amount;
}

Json gameJson(const GameUsageStatistics& game) {
    Json json = Json::object();
    json["visitCount"] = game.visitCount;
    json["finishedRunCount"] = game.finishedRunCount;
    json["activeSeconds"] = game.activeSeconds;
    json["scoreCount"] = game.scoreCount;
    json["scoreTotal"] = game.scoreTotal;
    json["highestScore"] = game.highestScore;
    return json;
}

GameUsageStatistics gameFromJson(const Json& json) {
    using namespace arcadejson;
    GameUsageStatistics game;
    game.visitCount = readInt64(json, "visitCount");
    game.finishedRunCount = readInt64(json, "finishedRunCount");
    game.activeSeconds = readDouble(json, "activeSeconds");
    game.scoreCount = readInt64(json, "scoreCount");
    game.scoreTotal = readInt64(json, "scoreTotal");
    game.highestScore = readInt64(json, "highestScore");
    return game;
}

}  // namespace

// The ordered JSON type keeps insertion order, so the order of these assignments is the order in
// the stored text; games follow the map's sorted identifiers. dump throws on a string that is not
// valid UTF-8, which save catches.
std::string UsageStatisticsSnapshot::encode() const {
    Json json = Json::object();
    json["version"] = version;
    json["appLaunchCount"] = appLaunchCount;
    Json gamesJson = Json::object();
    for (const auto& [identifier, game] : games) gamesJson[identifier] = gameJson(game);
    json["games"] = std::move(gamesJson);
    json["visitStartsByHour"] = visitStartsByHour;
    return json.dump();
}

std::optional<UsageStatisticsSnapshot> UsageStatisticsSnapshot::decode(const std::string& bytes) {
    using namespace arcadejson;
    try {
        const Json json = Json::parse(bytes);
        UsageStatisticsSnapshot snapshot;
        snapshot.version = readInt64(json, "version");
        snapshot.appLaunchCount = readInt64(json, "appLaunchCount");
        const Json& games = require(json, "games");
        if (!games.is_object()) return std::nullopt;
        for (const auto& [identifier, game] : games.items()) snapshot.games[identifier] = gameFromJson(game);
        const Json& hours = readArray(json, "visitStartsByHour");
        // The size must be checked before the loop below, which uses the JSON array's length to
        // index the fixed array of 24 hours.
        if (snapshot.version != currentVersion || hours.size() != snapshot.visitStartsByHour.size())
            return std::nullopt;
        for (std::size_t h = 0; h < hours.size(); ++h) snapshot.visitStartsByHour[h] = int64Value(hours[h], "hour");
        return snapshot;
    } catch (const Json::exception&) {
        return std::nullopt;
    } catch (const SnapshotDecodeError&) {
        return std::nullopt;
    }
}

UsageStatisticsStore::UsageStatisticsStore(Defaults& defaults, TimeZone timeZone)
    : defaults_(defaults), timeZone_(std::move(timeZone)) {
    // With no stored bytes, or bytes that decode refuses, snapshot_ keeps its defaults: current
    // version and zero counts.
    if (auto bytes = defaults_.dataValue(defaultsKey)) {
        if (auto stored = UsageStatisticsSnapshot::decode(std::string(bytes->begin(), bytes->end())))
            snapshot_ = std::move(*stored);
    }
}

// Creates a zeroed entry the first time a game is seen. The reference stays valid while other
// games are added, because map nodes do not move.
GameUsageStatistics& UsageStatisticsStore::record(ArcadeGame game) { return snapshot_.games[std::string(toString(game))]; }

void UsageStatisticsStore::save(std::chrono::milliseconds within) {
    std::string bytes;
    try {
        bytes = snapshot_.encode();
    } catch (const nlohmann::json::exception&) {
        // Only this one update is lost: the next event writes the whole record again.
        return;
    }
    defaults_.setData(defaultsKey, Defaults::Bytes(bytes.begin(), bytes.end()), within);
}

void UsageStatisticsStore::recordAppLaunch() {
    snapshot_.appLaunchCount = saturatingAdd(snapshot_.appLaunchCount, 1);
    save();
}

void UsageStatisticsStore::recordVisit(ArcadeGame game, Date at) {
    auto& stats = record(game);
    stats.visitCount = saturatingAdd(stats.visitCount, 1);
    const int hour = timeZone_.hourOf(at);
    // An hour outside 0 to 23 leaves the hourly counts alone, but the visit itself has already
    // been counted.
    if (hour >= 0 && static_cast<std::size_t>(hour) < snapshot_.visitStartsByHour.size()) {
        auto& bucket = snapshot_.visitStartsByHour[static_cast<std::size_t>(hour)];
        bucket = saturatingAdd(bucket, 1);
    }
    save();
}

void UsageStatisticsStore::addActiveTime(double seconds, ArcadeGame game) {
    // NaN, infinite, zero and negative times are ignored without a write; one NaN added to the
    // total would stay there for good.
    if (!std::isfinite(seconds) || !(seconds > 0)) return;
    auto& stats = record(game);
    // An infinite total would be written as null and make the whole record unreadable.
    stats.activeSeconds = std::min(stats.activeSeconds + seconds, std::numeric_limits<double>::max());
    // A second of play comes every second: it joins the settings file's next write, or waits a while for one.
    save(activeTimeWriteDelay);
}

void UsageStatisticsStore::recordRunEnd(ArcadeGame game, std::optional<std::int64_t> score, bool finished) {
    auto& stats = record(game);
    if (finished) stats.finishedRunCount = saturatingAdd(stats.finishedRunCount, 1);
    // A score counts even when the run was not finished, but not for idle games, missing scores or
    // negative ones. Scores of 300 and then 120 give a count of 2, a total of 420 and a highest of
    // 300.
    if (!isIdleGame(game) && score && *score >= 0) {
        stats.scoreCount = saturatingAdd(stats.scoreCount, 1);
        stats.scoreTotal = saturatingAdd(stats.scoreTotal, *score);
        stats.highestScore = std::max(stats.highestScore, *score);
    }
    save();
}

}  // namespace lumetto
