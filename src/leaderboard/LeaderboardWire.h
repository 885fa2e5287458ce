// The JSON records exchanged with the leaderboard service, their coding, and its ISO-8601 date forms.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "leaderboard/LeaderboardRun.h"
#include "platform/base/Clock.h"

namespace lumetto {

struct LeaderboardContributingGame {
    std::string gameId;
    std::int64_t rating = 0;
    friend bool operator==(const LeaderboardContributingGame&, const LeaderboardContributingGame&) = default;
};

struct LeaderboardEntry {
    std::int64_t rank = 0;
    std::string playerId;
    std::string publicName;
    std::string avatarSeed;
    std::optional<std::int64_t> score;
    std::optional<std::int64_t> phase;
    std::optional<std::int64_t> durationMs;
    std::optional<std::int64_t> rating;
    std::optional<std::vector<LeaderboardContributingGame>> contributingGames;
    friend bool operator==(const LeaderboardEntry&, const LeaderboardEntry&) = default;
};

struct LeaderboardResponse {
    std::string gameId;
    std::int64_t rulesVersion = 0;
    std::vector<LeaderboardEntry> entries;
};

struct LeaderboardSummary {
    std::vector<std::string> availableGameIds;
    std::int64_t activePlayerCount = 0;
    std::int64_t activityWindowMinutes = 0;
};

struct PlayerProfile {
    std::string publicName;
    std::string avatarSeed;
    std::optional<std::string> renamedAt;
    std::string createdAt;
    std::string updatedAt;
    std::optional<std::string> playerId;
    friend bool operator==(const PlayerProfile&, const PlayerProfile&) = default;
};

namespace leaderboardwire {

// Runs are written with the identifier in upper case and the end time in whole seconds.
nlohmann::ordered_json encodeRun(const LeaderboardRun& run);
std::string encodeRuns(const std::vector<LeaderboardRun>& runs);

// Each decoder throws a std::exception for a document without the record's shape or text that is not JSON.
LeaderboardRun decodeRun(const nlohmann::json& value);
std::vector<LeaderboardRun> decodeRuns(std::string_view text);
LeaderboardSubmission decodeSubmission(std::string_view text);
LeaderboardResponse decodeBoard(std::string_view text);
LeaderboardSummary decodeSummary(std::string_view text);
PlayerProfile decodeProfile(const nlohmann::json& value);
// The service's {"profile": ...} wrapper.
PlayerProfile decodeProfileEnvelope(std::string_view text);

// "2025-03-01T10:00:00Z": UTC, whole seconds (a fraction is dropped, not rounded).
std::string formatDate(Date date);
// Internet date-time with "Z" or a "+hh:mm"/"-hh:mm" zone; with `allowFraction` fractional seconds may follow
// the seconds. Anything else, a missing zone included, gives nothing.
std::optional<Date> parseDate(std::string_view text, bool allowFraction);

}  // namespace leaderboardwire
}  // namespace lumetto
