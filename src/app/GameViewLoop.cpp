// The host view's frame loop: one tick steps the panel, the fade and every model in a fixed order, and the loop
// pauses itself once the closed panel has rested for half a second.
#include "app/AppUpdating.h"
#include "app/GameView.h"
#include "games/arcade/RunnerDrawing.h"

#include <cmath>

namespace lumetto {

namespace {
constexpr double maximumFrameTime = 0.1;
constexpr double harvestBadgeDuration = 0.22;
constexpr double idlePauseDelay = 0.5;
constexpr double autosaveInterval = 1.0;
}  // namespace

void GameView::startLoop(DisplayLink& link) {
    // Built now so that the first runner frame does not stall.
    warmStreetSprites();
    last_ = mediaTime();
    displayLink_ = &link;
    link.setCallback([this](double now) { tick(now); });
    link.setPaused(false);
}

void GameView::tick(double now) {
    double dt = now - last_;
    if (std::isnan(dt)) dt = 0;
    dt = std::clamp(dt, 0.0, maximumFrameTime);
    if (now >= last_) last_ = now;

    const double badgeTarget = settings_.farmNotifications() && readyFieldCount_ > 0 ? 1 : 0;
    if (harvestBadgeProgress_ != badgeTarget) {
        double stepSize = dt / harvestBadgeDuration;
        harvestBadgeProgress_ = badgeTarget > harvestBadgeProgress_
                                    ? std::min(badgeTarget, harvestBadgeProgress_ + stepSize)
                                    : std::max(badgeTarget, harvestBadgeProgress_ - stepSize);
        setNeedsDisplay();
    }

    const Game::State runnerBefore = game_->state;

    bool countsUsage = false;
    if (focused_ && !isPageScreen(screen_)) {
        auto game = currentArcadeGame();
        if (game && *game != ArcadeGame::miner && *game != ArcadeGame::farm) {
            countsUsage = currentGameState() == Game::State::running;
        }
    }

    const bool wasAnimating = panel.isAnimating && panel.isAnimating();
    if (panel.step) panel.step(dt);

    const double oldTransition = transition_;
    if (reduceMotion()) {
        transition_ = std::numeric_limits<double>::infinity();
    } else if (transition_ < screenTransitionDuration && dt > 0) {
        transition_ += dt;
    }

    // A running runner waits while the panel is closed; a ready or paused one keeps its animations going.
    if (focused_ || game_->state != Game::State::running) game_->advance(dt, notchWidth_ + 120, 40);
    // The other arcade models advance here, in the order pong, snake, breakout, shooter, blocks, when they land.

    if (game_->state != runnerBefore) {
        saveProgress();
        if (updater) updater->refreshInstallState();
    }

    for (const auto& entry : puzzleSessions_) {
        if (entry.session) entry.session->tick(dt);
    }
    // The farm and the miner are updated here while their screen shows, when they land.

    usageStep(dt, countsUsage);
    if (updater) updater->refreshInstallState();

    if (hasActiveGame()) {
        autosaveElapsed_ += dt;
        if (autosaveElapsed_ >= autosaveInterval) {
            autosaveElapsed_ = 0;
            saveProgress();
        }
    }

    layoutChrome(now);

    const bool nowAnimating = panel.isAnimating && panel.isAnimating();
    if (!isPageScreen(screen_) || oldTransition < screenTransitionDuration || wasAnimating ||
        transition_ < screenTransitionDuration || nowAnimating) {
        setNeedsDisplay();
    }
    updateIdle(dt);
}

void GameView::updateIdle(double dt) {
    const bool animating = panel.isAnimating && panel.isAnimating();
    if (!focused_ && !animating && transition_ >= screenTransitionDuration && !hasActiveGame()) {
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
