// What the leaderboard tests share: a service on the loopback test server over a temporary defaults file, with a
// manual main queue that the test drains while the worker threads answer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "leaderboard/LeaderboardService.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "support/LoopbackService.h"
#include "support/TempDir.h"

namespace lumetto::test {

// Drains the queue until `condition` holds; false after ten seconds of real time.
inline bool drainUntil(ManualQueue& queue, const std::function<bool()>& condition) {
    return LoopbackService::waitFor([&] {
        queue.drain();
        return condition();
    });
}

inline LeaderboardRun makeRun(const std::string& runId, const std::string& gameId = "snake", std::int64_t score = 10) {
    LeaderboardRun run;
    run.runId = runId;
    run.gameId = gameId;
    run.score = score;
    run.completedAt = Date::fromUnix(1740823200);
    return run;
}

inline const char* runIdA = "00000000-0000-4000-8000-00000000000a";
inline const char* runIdB = "00000000-0000-4000-8000-00000000000b";
inline const char* runIdC = "00000000-0000-4000-8000-00000000000c";

struct ServiceFixture {
    TempDir temp;
    ManualClock clock;
    ManualQueue queue{clock};
    LoopbackService server;
    std::unique_ptr<Defaults> defaults = std::make_unique<Defaults>(temp.path() / "defaults.json");
    std::optional<std::string> storedToken;
    std::unique_ptr<LeaderboardService> service = makeService();

    std::unique_ptr<LeaderboardService> makeService(std::optional<std::string> baseUrl = std::nullopt) {
        return std::make_unique<LeaderboardService>(
            baseUrl ? baseUrl : server.baseUrl(), *defaults, [this] { return storedToken; }, queue);
    }
};

}  // namespace lumetto::test

namespace lumetto::test {

// One board row as the service sends it; `rating` and `score` both carry `value`.
struct BoardRow {
    std::int64_t rank;
    std::string playerId;
    std::string name;
    std::int64_t value = 0;
};

inline std::string boardRowsJson(const std::string& gameId, const std::vector<BoardRow>& rows) {
    auto entries = nlohmann::json::array();
    for (const auto& row : rows) {
        entries.push_back({{"rank", row.rank},
                           {"playerId", row.playerId},
                           {"publicName", row.name},
                           {"avatarSeed", "seed-" + row.playerId},
                           {"score", row.value},
                           {"rating", row.value}});
    }
    return nlohmann::json{{"gameId", gameId}, {"rulesVersion", 1}, {"entries", entries}}.dump();
}

inline std::string playerProfileJson(const std::string& name, const std::string& playerId,
                                     std::optional<std::string> renamedAt = {}) {
    nlohmann::json profile{{"publicName", name},
                           {"avatarSeed", "seed-" + playerId},
                           {"createdAt", "2024-03-05T14:07:09.120Z"},
                           {"updatedAt", "2024-03-06T00:00:00Z"},
                           {"playerId", playerId}};
    if (renamedAt) profile["renamedAt"] = *renamedAt;
    return nlohmann::json{{"profile", profile}}.dump();
}

inline const std::string liveSummaryJson =
    R"({"availableGameIds":["overall","runner"],"activePlayerCount":3,"activityWindowMinutes":5})";

// The summary and every board on one route, so a test can change the boards without touching the summary.
inline void routeBoards(LoopbackService& server, std::function<std::string(const std::string& gameId)> board) {
    server.route("GET", "/api/leaderboards/*", [board](const LoopbackRequest& request) {
        const std::string gameId = request.path.substr(std::string("/api/leaderboards/").size());
        if (gameId == "summary") return LoopbackReply::json(200, liveSummaryJson);
        return LoopbackReply::json(200, board(gameId));
    });
}

}  // namespace lumetto::test
