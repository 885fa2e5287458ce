// One finished ranked run, as the host view hands it to the leaderboard service.
#pragma once

#include "platform/base/Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumetto {

struct LeaderboardRun {
    std::string runId;  // a random UUID, lower-case text
    std::string gameId;
    std::int64_t rulesVersion = 1;
    std::string mode = "normal";
    std::string difficulty = "normal";
    std::int64_t score = 0;
    std::int64_t phase = 0;
    std::int64_t durationMs = 0;
    Date completedAt;
};

struct LeaderboardSubmission {
    std::optional<std::int64_t> rank;
    std::optional<bool> qualified;
};

// The service that queues and posts finished runs. `done` is called on the main thread with the service's
// answer, or nothing when the run stayed queued.
class LeaderboardSubmitting {
public:
    virtual ~LeaderboardSubmitting() = default;
    virtual void submit(const LeaderboardRun& run, std::optional<std::string> token,
                        std::function<void(std::optional<LeaderboardSubmission>)> done) = 0;
};

}  // namespace lumetto
