// The host view's game-level operations: the control actions and the global pause-and-save.
#include "panel/GameView.h"

namespace lumetto {

void GameView::perform(GameControlAction action) {
    GameSession* shown = currentSession();
    if (action == GameControlAction::restart) {
        dismissCelebration();
        if (shown && !saveSlots_.preserveForRestart(std::string(row(screen_)->slotKey))) return;
    }
    // The click cue for start, pause and resume joins here with the interface sounds.

    tick(mediaTime());
    releaseAllKeys();
    // The pages and the screens whose game has no row drive no game.
    if (shown) {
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

std::optional<std::int64_t> GameView::score(ArcadeGame game) const {
    if (auto* s = roster_.session(game)) return s->score();
    return std::nullopt;
}

std::int64_t GameView::phase(ArcadeGame game) const {
    if (auto* s = roster_.session(game)) return s->phase();
    return 0;
}

}  // namespace lumetto
