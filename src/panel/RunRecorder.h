// The run recorder: visits, active time and the end of each run for the usage statistics, and every finished
// ranked run for the leaderboard service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "games/GameTable.h"
#include "platform/base/Clock.h"

namespace lumetto {

class Defaults;
class LeaderboardSubmitting;
class UsageRecording;

class RunRecorder {
public:
    RunRecorder(UsageRecording* usage, std::function<Date()> now);
    ~RunRecorder();
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // The settings file that the usage statistics and the leaderboard's queue of runs live in: a run's end
    // reaches it in one write.
    Defaults* settingsFile = nullptr;
    LeaderboardSubmitting* leaderboard = nullptr;
    // Reads the service access token (nothing when absent).
    std::function<std::optional<std::string>()> tokenProvider;
    // The world rank the service gave a submitted run, with the number of that run (see runNumber).
    std::function<void(std::uint64_t run, std::int64_t rank)> onRank;

    // One frame on a game screen of the open panel: `session` is null for a game without a row. `countsTime`
    // says whether the frame's time counts as play.
    void record(ArcadeGame game, const GameSession* session, double dt, bool countsTime);
    // Ends the tracked run; a finished run of a scored game goes to the leaderboard. Its active time, its end and
    // the queued run are one write of the settings file.
    void endRun(bool finished);
    // Ends the tracked run now when its game is over, before the slot that shows the game over is handed to
    // the writer: the run is then on disk no later than that slot.
    void endFinishedRun();
    std::optional<ArcadeGame> trackedGame() const { return tracked_; }
    // The number of the game's tracked run, or of its run that ended last while none is tracked; 0 when the
    // game has no such run. Every tracked run gets a new number, so a rank names the run it belongs to.
    std::uint64_t runNumber(ArcadeGame game) const;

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
    std::uint64_t trackedRun_ = 0;
    std::uint64_t lastRun_ = 0;
    std::optional<ArcadeGame> lastGame_;
    // Lets a service answer that outlives the recorder notice it is gone.
    std::shared_ptr<RunRecorder*> self_ = std::make_shared<RunRecorder*>(this);
};

}  // namespace lumetto
