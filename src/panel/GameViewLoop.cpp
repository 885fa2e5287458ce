// The host view's frame loop: one tick steps the panel, the fade and every game in table order, and the loop
// pauses itself once the closed panel has rested for half a second.
#include <cmath>

#include "panel/GameView.h"
#include "ui/HighlightAnimator.h"

namespace lumetto {

namespace {
constexpr double maximumFrameTime = 0.1;
constexpr double idlePauseDelay = 0.5;
constexpr double autosaveInterval = 1.0;
}  // namespace

void GameView::startLoop(DisplayLink& link) {
    // Built now so that the first game frame does not stall.
    for (const auto& entry : roster_.entries()) entry.session->prepareToDraw();
    last_ = mediaTime();
    displayLink_ = &link;
    link.setCallback([this](double now) { tick(now); });
    link.setPaused(false);
}

void GameView::tick(double now) {
    // The toolkit is asked for the motion wish once in this frame, by whoever asks first.
    const ReduceMotionFrame motionWish;
    double dt = now - last_;
    if (std::isnan(dt)) dt = 0;
    dt = std::clamp(dt, 0.0, maximumFrameTime);
    if (now >= last_) last_ = now;

    const int readyCount = settings_.farmNotifications() ? readyFieldCount_ : 0;
    if (chrome_.stepHarvestBadge(readyCount, false, dt)) setNeedsDisplay();

    const auto shownGame = currentArcadeGame();
    const bool countsUsage =
        focused_ && shownGame && !isIdleGame(*shownGame) && currentGameState() == GameState::running;

    const bool wasAnimating = panel.isAnimating && panel.isAnimating();
    if (panel.step) panel.step(dt);

    const double oldTransition = transition_;
    if (reduceMotion()) {
        transition_ = std::numeric_limits<double>::infinity();
    } else if (transition_ < screenTransitionDuration && dt > 0) {
        transition_ += dt;
    }
    if (oldTransition < screenTransitionDuration && transition_ >= screenTransitionDuration) updateShownGames();

    bool stateChanged = false;
    bool shownChanged = false;
    for (const auto& entry : roster_.entries()) {
        GameSession& session = *entry.session;
        const auto screen = screenOfGame(entry.row->game);
        const bool shown = screen == screen_ || (screen == previousScreen_ && oldTransition < screenTransitionDuration);
        // A hidden puzzle's tick only moves what it would show.
        if (!shown && kindOf(entry.row->game) == GameKind::puzzle && !session.needsFrame()) continue;
        const GameState before = session.state();
        session.tick(dt, focused_);
        stateChanged = stateChanged || session.state() != before;
        shownChanged = shownChanged || (screen == screen_ && session.needsFrame());
    }
    if (stateChanged) {
        saveProgress();
        if (refreshInstallState) refreshInstallState();
    }

    recordUsage(dt, countsUsage);
    if (refreshInstallState) refreshInstallState();

    if (hasActiveGame()) {
        autosaveElapsed_ += dt;
        if (autosaveElapsed_ >= autosaveInterval) {
            autosaveElapsed_ = 0;
            saveProgress();
        }
    }

    layoutChrome(now);
    celebrationStep(dt);

    const bool nowAnimating = panel.isAnimating && panel.isAnimating();
    if ((!isPageScreen(screen_) && (shownChanged || stateChanged)) || oldTransition < screenTransitionDuration || wasAnimating || scoresCounting_ ||
        transition_ < screenTransitionDuration || nowAnimating) {
        setNeedsDisplay();
    }
    updateIdle(dt);
}

void GameView::recordUsage(double dt, bool countsTime) {
    if (!focused_ || isPageScreen(screen_)) return;
    auto game = currentArcadeGame();
    if (!game) return;
    runRecorder_.record(*game, currentSession(), dt, countsTime);
}

void GameView::updateIdle(double dt) {
    const bool animating = panel.isAnimating && panel.isAnimating();
    const bool celebrating = celebration_ && celebration_->isActive();
    if (!focused_ && !animating && transition_ >= screenTransitionDuration && !hasActiveGame() && !scoresCounting_ &&
        !celebrating) {
        idleTime_ += dt;
    } else {
        idleTime_ = 0;
    }
    if (idleTime_ > idlePauseDelay && displayLink_) displayLink_->setPaused(true);
}

void GameView::wake() {
    idleTime_ = 0;
    if (displayLink_ && displayLink_->isPaused()) {
        last_ = mediaTime();
        displayLink_->setPaused(false);
    }
}

}  // namespace lumetto
