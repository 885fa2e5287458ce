// The host view's game-level operations: the control actions, the global pause-and-save, usage tracking and
// the end of a run.
#include "app/AppUpdating.h"
#include "app/GameView.h"
#include "app/UsageRecording.h"
#include "leaderboard/LeaderboardRun.h"
#include "persistence/GameSaveStore.h"
#include "platform/base/Clock.h"
#include "platform/base/Uuid.h"

#include <cmath>

namespace lumetto {

namespace {
constexpr const char* preserveFailure = "Could not preserve the older save. The game has not restarted.";
}

// Applies a control action to the puzzle session of the current screen if there is one, otherwise
// to the runner, then updates usage tracking and saves.
void GameView::perform(GameControlAction action) {
    if (action == GameControlAction::restart) {
        dismissCelebration();
        if (saveStore_) {
            try {
                // This has to come before any reset. If it throws, the error text is kept for
                // lastSaveError() and the game stays as it was.
                saveStore_->preserveNewerSave(slotKey(screen_));
            } catch (const std::exception&) {
                lastSaveError_ = preserveFailure;
                return;
            }
        }
    }
    // The click cue for start, pause and resume joins here with the interface sounds.

    if (auto* session = currentPuzzleSession()) {
        switch (action) {
            case GameControlAction::start:
                session->start();
                break;
            case GameControlAction::pause:
                session->pause();
                break;
            case GameControlAction::resume:
                session->resume();
                break;
            case GameControlAction::restart:
                session->reset();
                break;
        }
        puzzleSessionDidChange();
    } else {
        tick(mediaTime());
        releaseAllKeys();
        // The pages drive the runner; the idle games and a game screen whose model is missing drive nothing.
        Game& runner = *game_;
        // True on page screens too, so an action there reaches the runner. A puzzle screen with a
        // session never gets this far.
        if (describesRunner(screen_)) {
            switch (action) {
                case GameControlAction::start:
                    runner.pressJump();
                    // Starting goes through the jump input, but no key is held, so the hold flags
                    // are cleared at once to keep the first jump from being extended.
                    runner.jumpHeld = false;
                    runner.canExtendJump = false;
                    break;
                case GameControlAction::pause:
                    if (runner.state == Game::State::running) {
                        runner.jumpHeld = false;
                        runner.canExtendJump = false;
                        runner.bufferedJump = 0;
                        runner.state = Game::State::paused;
                    }
                    break;
                case GameControlAction::resume:
                    if (runner.state == Game::State::paused) runner.state = Game::State::running;
                    break;
                case GameControlAction::restart:
                    runner.newGame();
                    // A restart leaves the runner idle; it takes a separate start to run.
                    runner.state = Game::State::idle;
                    break;
            }
        }
        if (auto* host = window()) host->makeFirstResponder(this);
        layoutChrome(mediaTime());
        setNeedsDisplay();
    }
    // Zero time is added; the call only lets tracking see the new state, so a start opens a run at
    // once. A pause leaves the run open for a later resume.
    usageStep(0, false);
    saveProgress();
}

// Closes the tracked run as unfinished, pauses whatever is in play and saves once at the end.
// Screen changes come through here, so leaving a game ends its run.
void GameView::pauseAllAndSave() {
    endRun(false);
    // The earlier value is put back rather than false, so a caller that already suppressed saving
    // keeps that state.
    const bool wasSuppressed = suppressSave_;
    suppressSave_ = true;
    for (const auto& entry : puzzleSessions_) {
        if (entry.session) entry.session->pause();
    }
    if (game_->state == Game::State::running) {
        game_->bufferedJump = 0;
        game_->jumpHeld = false;
        game_->canExtendJump = false;
        game_->state = Game::State::paused;
    }
    // Pong, snake, breakout, the shooter and blocks pause here, in that order, when they land.
    suppressSave_ = wasSuppressed;
    saveProgress();
}

// Games without a score here give nullopt, which endRun records as it is and never submits.
std::optional<std::int64_t> GameView::score(ArcadeGame game) const {
    switch (game) {
        case ArcadeGame::runner:
            return game_->score;
        case ArcadeGame::twenty48:
            return twenty48_->score();
        default:
            return std::nullopt;
    }
}

std::int64_t GameView::phase(ArcadeGame game) const {
    switch (game) {
        case ArcadeGame::runner:
            // Phases last 30 units of game time and count from 1: time 0 gives 1, time 29.9 still
            // 1, time 95 gives floor(3.17) + 1 = 4.
            return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(game_->time / 30)) + 1);
        default:
            return 0;
    }
}

void GameView::beginUsageTracking(ArcadeGame game) {
    // usageStep calls this on every step of a running game, so a repeat for the same game must not
    // count another visit. A different game first ends the old run as unfinished.
    if (trackedUsageGame_ == game) return;
    endRun(false);
    trackedUsageGame_ = game;
    trackedRunSeconds_ = 0;
    if (usageStatistics_) usageStatistics_->recordVisit(game, Clock::shared().now());
}

void GameView::flushActiveTime() {
    // Time is credited to the tracked game, so it waits here while none is tracked.
    if (!trackedUsageGame_ || !(pendingUsageSeconds_ > 0)) return;
    if (usageStatistics_) usageStatistics_->addActiveTime(pendingUsageSeconds_, *trackedUsageGame_);
    pendingUsageSeconds_ = 0;
}

// Does nothing without a tracked run, so repeated calls are harmless. The order matters: flushing
// needs the tracked game, and submitRun reads the run's seconds, so both are cleared last.
void GameView::endRun(bool finished) {
    if (!trackedUsageGame_) return;
    flushActiveTime();
    const ArcadeGame game = *trackedUsageGame_;
    auto runScore = score(game);
    if (usageStatistics_) usageStatistics_->recordRunEnd(game, runScore, finished);
    if (finished && isScored(game) && runScore) submitRun(game, *runScore);
    trackedUsageGame_.reset();
    trackedRunSeconds_ = 0;
}

void GameView::submitRun(ArcadeGame game, std::int64_t runScore) {
    LeaderboardRun run;
    run.runId = newUuid();
    run.gameId = std::string(toString(game));
    run.difficulty = game == ArcadeGame::runner ? std::string(toString(game_->difficulty)) : "normal";
    run.score = runScore;
    run.phase = phase(game);
    // Fractions of a millisecond are dropped: 12.3459 seconds becomes 12345.
    run.durationMs = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::trunc(trackedRunSeconds_ * 1000)));
    run.completedAt = Clock::shared().now();
    if (!leaderboard) return;
    // Without a provider the run is still submitted, with an empty token.
    auto token = tokenProvider ? tokenProvider() : std::nullopt;
    // The rank reaches the celebration overlay when it lands; until then the answer needs no handling.
    leaderboard->submit(run, token, [](std::optional<LeaderboardSubmission>) {});
}

// Turns the state of the shown game into run tracking. Nothing is counted while the view is
// unfocused or a page is shown.
void GameView::usageStep(double dt, bool countsTime) {
    if (!focused_ || isPageScreen(screen_)) return;
    auto game = currentArcadeGame();
    if (!game) return;
    // These two have no running or dead state to follow, so all focused time on their screens
    // counts, whatever countsTime says.
    if (*game == ArcadeGame::miner || *game == ArcadeGame::farm) {
        beginUsageTracking(*game);
        if (dt > 0) pendingUsageSeconds_ += dt;
    } else {
        switch (currentGameState()) {
            case Game::State::idle:
                endRun(false);
                break;
            case Game::State::running:
                beginUsageTracking(*game);
                if (countsTime) {
                    pendingUsageSeconds_ += dt;
                    trackedRunSeconds_ += dt;
                }
                break;
            case Game::State::paused:
                break;
            case Game::State::dead:
                if (countsTime) {
                    pendingUsageSeconds_ += dt;
                    trackedRunSeconds_ += dt;
                }
                // endRun clears the tracked game, so later steps in the dead state do not submit
                // the same run again.
                if (trackedUsageGame_) endRun(true);
                break;
        }
    }
    // Time is handed over in batches of at least a second: with steps of 0.25 that is every fourth
    // step, not each one.
    if (pendingUsageSeconds_ >= 1.0) flushActiveTime();
}

std::string GameView::slotKey(Screen screen) const {
    // The blocks screen is named "blocks" but its game's identifier is "fallingBlocks"; the other
    // game screens share their game's identifier. The slot key follows the game.
    return screen == Screen::blocks ? "fallingBlocks" : std::string(toString(screen));
}

}  // namespace lumetto
