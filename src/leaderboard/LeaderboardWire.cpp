/*
 * Turns leaderboard records into JSON text and back, with no state kept between calls. A decoder
 * that takes text parses it, checks the outer shape and then reads member by member through the
 * small helpers at the top, which throw on a value of the wrong shape, so a caller gets a whole
 * record or an exception. Runs go both ways: encodeRun and decodeRun have to agree on key names,
 * on the case change of the identifier and on dates in whole seconds. The other records are only
 * read here.
 */
#include "leaderboard/LeaderboardWire.h"

#include <cmath>
#include <cstdio>

#include "games/arcade/ArcadeJson.h"
#include "persistence/Uuid.h"
#include "platform/base/CivilDate.h"

namespace lumetto::leaderboardwire {

namespace aj = arcadejson;
using nlohmann::json;

namespace {

// A key that may be absent reads as nothing when missing or null.
const json* optionalMember(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Only a missing or null key gives nothing; a value that is present still goes through the aj
// conversion, so being optional does not mean that a wrong type is passed over.
std::optional<std::int64_t> optionalInt64(const json& object, const char* key) {
    const json* value = optionalMember(object, key);
    if (!value) return std::nullopt;
    return aj::int64Value(*value, key);
}

std::optional<std::string> optionalString(const json& object, const char* key) {
    const json* value = optionalMember(object, key);
    if (!value) return std::nullopt;
    return aj::stringValue(*value, key);
}

std::string readString(const json& object, const char* key) { return aj::stringValue(aj::require(object, key), key); }

// Has to run before optional members are read: find() on JSON that is not an object reports every
// key as missing, so without this check the text "[]" would decode as a submission with nothing
// set. `what` completes the message, as in "Expected an object for a run."
const json& requireObject(const json& value, const char* what) {
    if (!value.is_object()) throw SnapshotDecodeError(std::string("Expected an object for ") + what + ".");
    return value;
}

std::vector<std::string> stringArray(const json& object, const char* key) {
    std::vector<std::string> out;
    for (const auto& item : aj::readArray(object, key)) out.push_back(aj::stringValue(item, key));
    return out;
}

// Reads exactly `count` decimal digits, with no sign or blank accepted: "2025" builds up as 2, 20,
// 202, 2025. It checks the length itself, so callers may pass a position beyond the end. After a
// failure `out` is not to be used, as it may be unset or hold part of the number.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string formatDate(Date date) {
    // Rounds down rather than towards zero, so that times before 1970 also drop their fraction
    // backwards: -0.5 becomes -1, the last second of 1969.
    const auto unix = static_cast<std::int64_t>(std::floor(date.unixSeconds()));
    // Integer division cuts towards zero, so negative times are shifted first to land on the
    // earlier day. For -1 this gives (-1 - 86399) / 86400 = -1 and second 86399 of that day,
    // 23:59:59; plain division would give day 0 and a negative time of day.
    std::int64_t days = unix >= 0 ? unix / 86400 : (unix - 86399) / 86400;
    std::int64_t secondOfDay = unix - days * 86400;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civil::civilFromDays(days, y, m, d);
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                  static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60));
    return text;
}

std::optional<Date> parseDate(std::string_view text, bool allowFraction) {
    int year, month, day, hour, minute, second;
    // The length test stands before the first direct index. The shortest accepted form, ending in
    // "Z", has 20 characters, so every fixed position up to the seconds exists once it passes.
    if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') ||
        !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
        !digits(text, 17, 2, second))
        return std::nullopt;
    // The month is checked first because daysInMonth is then called with it. A second of 60 is
    // refused, so a leap second does not parse.
    if (month < 1 || month > 12 || day < 1 ||
        day > static_cast<int>(civil::daysInMonth(year, static_cast<unsigned>(month))) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    std::size_t at = 19;
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        if (!allowFraction) return std::nullopt;
        // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and then 5 * 0.01. A dot
        // without a digit after it is refused by comparing `at` with `start`.
        double scale = 0.1;
        std::size_t start = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    if (at >= text.size()) return std::nullopt;
    int offsetSeconds = 0;
    if (text[at] == 'Z' || text[at] == 'z') {
        ++at;
    } else if (text[at] == '+' || text[at] == '-') {
        // The zone is a sign, two digits, a colon and two digits, six characters in all. "-05:30"
        // gives -(5 * 3600 + 30 * 60) = -19800.
        int oh, om;
        if (!digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    // Nothing may follow the zone, not even a blank.
    if (at != text.size()) return std::nullopt;
    // The offset is subtracted because the text gives local time: 10:00:00+02:00 is 08:00:00 in
    // UTC.
    const double unix =
        static_cast<double>(civil::daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
                                86400 +
                            hour * 3600 + minute * 60 + second - offsetSeconds) +
        fraction;
    return Date::fromUnix(unix);
}

// The ordered JSON type writes keys in the order they are assigned here, where the plain one would
// sort them. An identifier that does not parse as a UUID is written unchanged.
nlohmann::ordered_json encodeRun(const LeaderboardRun& run) {
    auto id = Uuid::parse(run.runId);
    nlohmann::ordered_json out;
    out["runId"] = id ? id->upperString() : run.runId;
    out["gameId"] = run.gameId;
    out["rulesVersion"] = run.rulesVersion;
    out["mode"] = run.mode;
    out["difficulty"] = run.difficulty;
    out["score"] = run.score;
    out["phase"] = run.phase;
    out["durationMs"] = run.durationMs;
    out["completedAt"] = formatDate(run.completedAt);
    return out;
}

// An empty list gives "[]". dump() throws when a string is not valid UTF-8.
std::string encodeRuns(const std::vector<LeaderboardRun>& runs) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& run : runs) array.push_back(encodeRun(run));
    return array.dump();
}

// The identifier is brought to lower case whatever case it arrives in, so the same run compares
// equal after a round trip through encodeRun.
LeaderboardRun decodeRun(const json& value) {
    requireObject(value, "a run");
    LeaderboardRun run;
    const std::string id = readString(value, "runId");
    auto uuid = Uuid::parse(id);
    if (!uuid) throw SnapshotDecodeError("\"runId\" is not a UUID.");
    run.runId = uuid->lowerString();
    run.gameId = readString(value, "gameId");
    run.rulesVersion = aj::readInt64(value, "rulesVersion");
    run.mode = readString(value, "mode");
    run.difficulty = readString(value, "difficulty");
    run.score = aj::readInt64(value, "score");
    run.phase = aj::readInt64(value, "phase");
    run.durationMs = aj::readInt64(value, "durationMs");
    // Fractions are refused, which fits formatDate, as it writes none.
    auto date = parseDate(readString(value, "completedAt"), false);
    if (!date) throw SnapshotDecodeError("\"completedAt\" is not a date in whole seconds.");
    run.completedAt = *date;
    return run;
}

// All or nothing: one bad run makes the whole call throw. A caller that wants to keep the readable
// ones has to pass the items to decodeRun one at a time.
std::vector<LeaderboardRun> decodeRuns(std::string_view text) {
    const json document = json::parse(text);
    if (!document.is_array()) throw SnapshotDecodeError("Expected an array of runs.");
    std::vector<LeaderboardRun> runs;
    for (const auto& item : document) runs.push_back(decodeRun(item));
    return runs;
}

// Both members may be absent, so "{}" is a valid answer and leaves `qualified` at the default of
// its type.
LeaderboardSubmission decodeSubmission(std::string_view text) {
    const json document = json::parse(text);
    requireObject(document, "a submission");
    LeaderboardSubmission submission;
    submission.rank = optionalInt64(document, "rank");
    if (const json* qualified = optionalMember(document, "qualified")) {
        if (!qualified->is_boolean()) throw SnapshotDecodeError("Expected a boolean for \"qualified\".");
        submission.qualified = qualified->get<bool>();
    }
    return submission;
}

namespace {

LeaderboardEntry decodeEntry(const json& value) {
    requireObject(value, "a board row");
    LeaderboardEntry entry;
    entry.rank = aj::readInt64(value, "rank");
    entry.playerId = readString(value, "playerId");
    entry.publicName = readString(value, "publicName");
    entry.avatarSeed = readString(value, "avatarSeed");
    entry.score = optionalInt64(value, "score");
    entry.phase = optionalInt64(value, "phase");
    entry.durationMs = optionalInt64(value, "durationMs");
    entry.rating = optionalInt64(value, "rating");
    // A missing key leaves the list unset, while "[]" sets an empty one; the comparison of entries
    // tells the two apart.
    if (const json* games = optionalMember(value, "contributingGames")) {
        if (!games->is_array()) throw SnapshotDecodeError("Expected an array for \"contributingGames\".");
        std::vector<LeaderboardContributingGame> list;
        for (const auto& game : *games) {
            requireObject(game, "a contributing game");
            list.push_back({readString(game, "gameId"), aj::readInt64(game, "rating")});
        }
        entry.contributingGames = std::move(list);
    }
    return entry;
}

}  // namespace

// Rows keep the order and ranks they were sent with; nothing is sorted or checked for repeats
// here. One bad row fails the whole board.
LeaderboardResponse decodeBoard(std::string_view text) {
    const json document = json::parse(text);
    requireObject(document, "a board");
    LeaderboardResponse board;
    board.gameId = readString(document, "gameId");
    board.rulesVersion = aj::readInt64(document, "rulesVersion");
    for (const auto& row : aj::readArray(document, "entries")) board.entries.push_back(decodeEntry(row));
    return board;
}

LeaderboardSummary decodeSummary(std::string_view text) {
    const json document = json::parse(text);
    requireObject(document, "a summary");
    LeaderboardSummary summary;
    summary.availableGameIds = stringArray(document, "availableGameIds");
    summary.activePlayerCount = aj::readInt64(document, "activePlayerCount");
    summary.activityWindowMinutes = aj::readInt64(document, "activityWindowMinutes");
    return summary;
}

// The three times stay as text and do not pass through parseDate, so a malformed one is not
// noticed here.
PlayerProfile decodeProfile(const json& value) {
    requireObject(value, "a profile");
    PlayerProfile profile;
    profile.publicName = readString(value, "publicName");
    profile.avatarSeed = readString(value, "avatarSeed");
    profile.renamedAt = optionalString(value, "renamedAt");
    profile.createdAt = readString(value, "createdAt");
    profile.updatedAt = readString(value, "updatedAt");
    profile.playerId = optionalString(value, "playerId");
    return profile;
}

PlayerProfile decodeProfileEnvelope(std::string_view text) {
    const json document = json::parse(text);
    requireObject(document, "a profile envelope");
    return decodeProfile(aj::require(document, "profile"));
}

}  // namespace lumetto::leaderboardwire
