// The run recorder: visits, active time and the end of each run for the usage statistics, and every finished
// ranked run for the leaderboard service.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "games/GameTable.h"
#include "platform/base/Clock.h"

namespace lumetto {

class LeaderboardSubmitting;
class UsageRecording;

class RunRecorder {
public:
    RunRecorder(UsageRecording* usage, std::function<Date()> now);

    LeaderboardSubmitting* leaderboard = nullptr;
    // Reads the service access token (nothing when absent).
    std::function<std::optional<std::string>()> tokenProvider;

    // One frame on a game screen of the open panel: `session` is null for a game without a row. `countsTime`
    // says whether the frame's time counts as play.
    void record(ArcadeGame game, const GameSession* session, double dt, bool countsTime);
    // Ends the tracked run; a finished run of a scored game goes to the leaderboard.
    void endRun(bool finished);
    std::optional<ArcadeGame> trackedGame() const { return tracked_; }

private:
    void begin(ArcadeGame game, const GameSession* session);
    void flushActiveTime();
    void submit(ArcadeGame game, const GameSession& session);

    UsageRecording* usage_;
    std::function<Date()> now_;
    std::optional<ArcadeGame> tracked_;
    const GameSession* trackedSession_ = nullptr;
    double pendingSeconds_ = 0;
    double runSeconds_ = 0;
};

}  // namespace lumetto
