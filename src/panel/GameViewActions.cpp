// The host view's game-level operations: the control actions, the global pause-and-save and the new-best
// celebration.
#include "panel/GameView.h"
#include "platform/sound/SoundPlaying.h"
#include "ui/HighlightAnimator.h"

namespace lumetto {

void GameView::perform(GameControlAction action) {
    SettingsWrites oneWrite(*this);
    GameSession* shown = currentSession();
    if (action == GameControlAction::restart) {
        dismissCelebration();
        if (shown && !saveSlots_.preserveForRestart(std::string(row(screen_)->slotKey))) return;
    } else {
        playSound(SoundCue::click);
    }

    tick(mediaTime());
    releaseAllKeys();
    // The pages and the screens whose game has no row drive no game.
    if (shown) {
        notePlayed();
        shown->perform(action);
        sessionDidChange();
    }
    if (auto* host = window()) host->makeFirstResponder(this);
    layoutChrome(mediaTime());
    setNeedsDisplay();
    recordUsage(0, false);
    saveProgress();
}

void GameView::pauseAllAndSave() {
    runRecorder_.endRun(false);
    const bool wasSuppressed = saveSlots_.suppressed;
    saveSlots_.suppressed = true;
    for (const auto& entry : roster_.entries()) entry.session->perform(GameControlAction::pause);
    saveSlots_.suppressed = wasSuppressed;
    saveProgress();
}

CelebrationOverlay& GameView::celebrationOverlay() {
    if (!celebration_) celebration_ = std::make_unique<CelebrationOverlay>(environment_.randomWord);
    return *celebration_;
}

void GameView::dismissCelebration() {
    if (celebration_) celebration_->dismiss();
}

void GameView::celebrationStep(double dt, double rested) {
    if (celebration_) {
        // A rest ends a frame short of the celebration's next burst: its time passes on its own first, so that
        // the burst's pieces start with a frame's step, not with the whole rest.
        rested = std::clamp(rested, 0.0, dt);
        if (rested > 0) celebration_->tick(rested);
        celebration_->tick(dt - rested);
        if (celebration_->isActive()) celebration_->setFrame(bounds());
    }
    const auto game = currentArcadeGame();
    if (!focused_ || !game || !isScored(*game)) return;
    if (!currentDidBeatBest()) {
        celebrationShown_ = false;
    } else if (!celebrationShown_) {
        celebrationShown_ = true;
        showNewBest(*game);
    }
}

void GameView::showNewBest(ArcadeGame game) {
    CelebrationOverlay& overlay = celebrationOverlay();
    overlay.setFrame(bounds());
    addSubview(&overlay);
    overlay.show("New best!", reduceMotion(), runRecorder_.runNumber(game));
    wake();
}

std::optional<std::int64_t> GameView::score(ArcadeGame game) const {
    if (auto* s = roster_.session(game)) return s->score();
    return std::nullopt;
}

std::int64_t GameView::phase(ArcadeGame game) const {
    if (auto* s = roster_.session(game)) return s->phase();
    return 0;
}

}  // namespace lumetto
