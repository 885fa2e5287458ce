// What the leaderboard tests share: a service on the loopback test server over a temporary defaults file, with a
// manual main queue that the test drains while the worker threads answer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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
