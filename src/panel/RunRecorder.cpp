/*
 * Follows at most one run at a time: record() turns each frame's session state into begin, time
 * keeping or endRun, and endRun passes the result to the usage statistics and, for a finished
 * scored game, to the leaderboard. Active time gathers in pendingSeconds_ and is flushed once a
 * second's worth is there or the run ends, while runSeconds_ measures the single run for its
 * submitted duration. The session is only borrowed, and endRun still reads its score, so the run
 * must end before the session is destroyed.
 */
#include "panel/RunRecorder.h"

#include <algorithm>
#include <cmath>

#include "leaderboard/LeaderboardRun.h"
#include "panel/UsageRecording.h"
#include "platform/base/Defaults.h"
#include "platform/base/Uuid.h"

namespace lumetto {

RunRecorder::RunRecorder(UsageRecording* usage, std::function<Date()> now) : usage_(usage), now_(std::move(now)) {}

RunRecorder::~RunRecorder() { *self_ = nullptr; }

std::uint64_t RunRecorder::runNumber(ArcadeGame game) const {
    // While a run is tracked, every other game gets 0, even the one whose run ended just before.
    if (tracked_) return tracked_ == game ? trackedRun_ : 0;
    return lastGame_ == game ? lastRun_ : 0;
}

void RunRecorder::begin(ArcadeGame game, const GameSession* session) {
    // record() calls this on every frame, so the same game keeps its run and its first session
    // pointer; a different game first ends the old run as unfinished.
    if (tracked_ == game) return;
    endRun(false);
    tracked_ = game;
    trackedSession_ = session;
    trackedRun_ = ++lastRun_;
    lastGame_ = game;
    runSeconds_ = 0;
    if (usage_) usage_->recordVisit(game, now_());
}

void RunRecorder::flushActiveTime() {
    if (!tracked_ || !(pendingSeconds_ > 0)) return;
    if (usage_) usage_->addActiveTime(pendingSeconds_, *tracked_);
    pendingSeconds_ = 0;
}

void RunRecorder::endRun(bool finished) {
    if (!tracked_) return;
    // A crash between separate writes would keep the game over and lose its run: the run, its counters and the
    // queue of runs to send go to the file together.
    Defaults::Batch oneWrite(settingsFile);
    // Must come before tracked_ is reset, because the pending time is booked to that game.
    flushActiveTime();
    const ArcadeGame game = *tracked_;
    const GameSession* session = trackedSession_;
    std::optional<std::int64_t> score;
    if (session) score = session->score();
    if (usage_) usage_->recordRunEnd(game, score, finished);
    if (finished && isScored(game) && session) submit(game, *session);
    tracked_.reset();
    trackedSession_ = nullptr;
    runSeconds_ = 0;
}

void RunRecorder::submit(ArcadeGame game, const GameSession& session) {
    LeaderboardRun run;
    run.runId = newUuid();
    run.gameId = std::string(toString(game));
    run.difficulty = session.difficulty();
    run.score = session.score();
    run.phase = session.phase();
    // Cut to whole milliseconds, not rounded: 12.3456 s gives 12345.
    run.durationMs = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::trunc(runSeconds_ * 1000)));
    run.completedAt = now_();
    if (!leaderboard) return;
    auto token = tokenProvider ? tokenProvider() : std::nullopt;
    std::weak_ptr<RunRecorder*> weak = self_;
    // The run number is copied now, since trackedRun_ may belong to a later run when the answer
    // arrives.
    leaderboard->submit(run, token, [weak, number = trackedRun_](std::optional<LeaderboardSubmission> answer) {
        auto strong = weak.lock();
        if (!strong || !*strong || !answer || answer->qualified != true || !answer->rank) return;
        RunRecorder& recorder = **strong;
        if (recorder.onRank) recorder.onRank(number, *answer->rank);
    });
}

// Leaves nothing tracked, so a later record() with the same dead session does not submit the run
// twice.
void RunRecorder::endFinishedRun() {
    if (tracked_ && !isIdleGame(*tracked_) && trackedSession_ && trackedSession_->state() == GameState::dead)
        endRun(true);
}

void RunRecorder::record(ArcadeGame game, const GameSession* session, double dt, bool countsTime) {
    // An idle game's run goes on whatever its session's state, until another game begins or endRun
    // is called; its time ignores countsTime.
    if (isIdleGame(game)) {
        begin(game, session);
        if (dt > 0) pendingSeconds_ += dt;
    } else {
        switch (session ? session->state() : GameState::idle) {
            case GameState::idle:
                endRun(false);
                break;
            case GameState::running:
                begin(game, session);
                if (countsTime) {
                    pendingSeconds_ += dt;
                    runSeconds_ += dt;
                }
                break;
            // The run stays tracked without gaining time, so play resumes under the same run
            // number.
            case GameState::paused:
                break;
            case GameState::dead:
                if (countsTime) {
                    pendingSeconds_ += dt;
                    runSeconds_ += dt;
                }
                if (tracked_) endRun(true);
                break;
        }
    }
    if (pendingSeconds_ >= 1.0) flushActiveTime();
}

}  // namespace lumetto
