// The host view's frame loop: one tick steps the panel, the fade and every game in table order. The loop pauses
// itself once the closed panel has rested for half a second, and on the open panel for as long as the shown
// screen says its picture stays still.
#include <cmath>

#include "panel/GameView.h"
#include "platform/view/FrameThrottle.h"
#include "ui/CelebrationOverlay.h"
#include "ui/HighlightAnimator.h"

namespace lumetto {

namespace {
constexpr double maximumFrameTime = 0.1;
constexpr double idlePauseDelay = 0.5;
constexpr double autosaveInterval = 1.0;
// A shorter rest saves less than its timer costs.
constexpr double shortestRest = 0.05;
}  // namespace

void GameView::startLoop(DisplayLink& link) {
    // Built now so that the first game frame does not stall.
    for (const auto& entry : roster_.entries()) entry.session->prepareToDraw();
    last_ = mediaTime();
    displayLink_ = &link;
    link.setCallback([this](double now) { frame(now); });
    link.setPaused(false);
}

void GameView::frame(double now) {
    inputHandedOver_ = false;
    tick(now);
    // What the input's passes left: the autosave takes it within the second while a game runs, else this frame.
    if (savePending_ && !hasActiveGame()) saveProgress();
    if (!focused_ || !displayLink_ || displayLink_->isPaused()) return;
    const double rest = restingTime();
    if (rest > shortestRest) beginRest(rest, now);
}

void GameView::tick(double now) {
    SettingsWrites oneWrite(*this);
    // Input, an action or a restore during a rest: the games go on from now, and the loop runs again.
    if (resting_) endRest(false);
    double dt = now - last_;
    if (std::isnan(dt)) dt = 0;
    dt = std::clamp(dt, 0.0, carriedRest_ ? *carriedRest_ + maximumFrameTime : maximumFrameTime);
    const double rested = carriedRest_.value_or(0);
    carriedRest_.reset();
    if (now >= last_) last_ = now;

    const int readyCount = settings_.farmNotifications() ? readyFieldCount_ : 0;
    badgeMoving_ = chrome_.stepHarvestBadge(readyCount, false, dt);
    if (badgeMoving_) setNeedsDisplay();

    const bool countsUsage = countsPlayTime();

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
        // A hidden puzzle's or arcade game's tick only moves what it would show (a screen change paused it), and
        // an unchanged picture would still change its slot (blink clocks) and have it written every second.
        // The idle games earn while hidden.
        if (!shown && kindOf(entry.row->game) != GameKind::idle && !session.needsFrame()) continue;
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
    celebrationStep(dt, rested);

    const bool nowAnimating = panel.isAnimating && panel.isAnimating();
    // A counting score repaints its own number (it keeps the loop running, see restingTime).
    const bool chromeMoves = oldTransition < screenTransitionDuration || wasAnimating ||
                             transition_ < screenTransitionDuration || nowAnimating;
    if (chromeMoves || (!isPageScreen(screen_) && stateChanged)) {
        setNeedsDisplay();
    } else if (!isPageScreen(screen_) && shownChanged) {
        // Only the game's own picture moved, and a game draws below the notch band: the header and the bar
        // repaint themselves when they change, and a glow runs along the whole outline.
        const GameSession* shown = currentSession();
        if (shown && !shown->dangerGlow()) {
            const double visible = std::max(bounds().height() - notchHeight_, 0.0);
            Rect area(0, 0, bounds().width(), visible);
            // Drawn as drawLayer places the game: its area's top at the band.
            if (auto changed = shown->changedArea())
                area = area.intersection(changed->offsetBy(0, visible - contentHeightOf(screen_)));
            setNeedsDisplayInRect(area);
        } else {
            setNeedsDisplay();
        }
    }
    updateIdle(dt);
}

bool GameView::countsPlayTime() const {
    const auto shownGame = currentArcadeGame();
    return focused_ && shownGame && !isIdleGame(*shownGame) && currentGameState() == GameState::running;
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

double GameView::restingTime() const {
    if ((panel.isAnimating && panel.isAnimating()) || transition_ < screenTransitionDuration || scoresCounting_ ||
        badgeMoving_ || !scoreWidthSpring_.isAtRest()) {
        return 0;
    }
    double rest = std::numeric_limits<double>::infinity();
    // Between the confetti's bursts: the loop wakes a frame before the next one.
    if (celebration_ && celebration_->isActive())
        rest = std::max(celebration_->restFor() - FrameThrottle::interval, 0.0);
    for (const auto& entry : roster_.entries()) {
        const GameSession& session = *entry.session;
        if (screenOfGame(entry.row->game) == screen_) {
            rest = std::min(rest, session.needsFrame() ? 0.0 : session.restFor());
        } else if (session.supportsPause() && session.state() == GameState::running) {
            return 0;
        }
    }
    return rest;
}

void GameView::beginRest(double duration, double now) {
    resting_ = true;
    restStart_ = now;
    plannedRest_ = duration;
    displayLink_->setPaused(true);
    if (!std::isfinite(duration)) return;
    MainQueue* queue = MainQueue::sharedIfAny();
    if (!queue) return;
    std::weak_ptr<GameView*> weak = self_;
    restTimer_ = queue->postAfter(duration, [weak, duration] {
        auto strong = weak.lock();
        if (!strong || !*strong) return;
        GameView& view = **strong;
        view.restTimer_.reset();
        if (!view.resting_) return;
        view.endRest(true);
        view.carriedRest_ = duration;
    });
}

void GameView::endRest(bool planned) {
    resting_ = false;
    if (restTimer_) {
        if (auto* queue = MainQueue::sharedIfAny()) queue->cancel(*restTimer_);
        restTimer_.reset();
    }
    if (!planned) {
        // The rested time still counts as play; the games themselves go on from now, but the celebration's
        // clock keeps its time (the rest ended before its next change).
        const double now = mediaTime();
        recordUsage(std::max(now - restStart_, 0.0), countsPlayTime());
        if (celebration_ && celebration_->isActive())
            celebration_->tick(std::min(std::max(now - restStart_, 0.0), plannedRest_));
        last_ = now;
    }
    if (displayLink_) displayLink_->setPaused(false);
}

void GameView::wake() {
    idleTime_ = 0;
    if (resting_) {
        endRest(false);
        return;
    }
    if (displayLink_ && displayLink_->isPaused()) {
        last_ = mediaTime();
        displayLink_->setPaused(false);
    }
}

}  // namespace lumetto
