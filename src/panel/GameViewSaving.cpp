// The host view's persistence: the callback wiring, the save pass over the roster and the navigation, the
// restore of one slot, and the refresh after a game changed.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "panel/GameView.h"
#include "persistence/GameSaveStore.h"

namespace lumetto {

void GameView::restore(const std::string& key, const files::Bytes& payload) {
    for (const auto& entry : roster_.entries()) {
        if (entry.row->slotKey == key) {
            entry.session->restore(payload);
            return;
        }
    }
    throw GameSaveStore::SaveError::invalid("No game is saved under this key.");
}

void GameView::restoreNavigation(const files::Bytes& payload) {
    auto value = nlohmann::json::parse(payload.begin(), payload.end());
    if (!value.is_string()) throw GameSaveStore::SaveError::invalid("The saved screen is not a text.");
    auto screen = gameScreenFromString(value.get<std::string>());
    if (!screen) throw GameSaveStore::SaveError::invalid("The saved screen names no screen.");
    setScreen(*screen == Screen::settings ? Screen::menu : *screen);
}

void GameView::bindGameCallbacks() {
    HostSettings& settings = settings_;
    for (const auto& entry : roster_.entries()) {
        GameSession& session = *entry.session;
        const ArcadeGame game = entry.row->game;
        // The session reads a stored best its save could not hold as the nearest one it can; the defaults file
        // keeps what it holds unless the restored game beat that reading.
        const std::int64_t restored = session.best();
        session.setBest(settings.bestScore(game));
        const std::int64_t stored = session.best();
        session.setBest(std::max(restored, stored));
        if (restored > stored) settings.recordBest(restored, game);
        session.onNewBest = [&settings, game](std::int64_t best) { settings.recordBest(best, game); };
        session.onChange = [this] { sessionDidChange(); };
        session.onKeyAction = [this](GameControlAction action) { perform(action); };
        session.onGoHome = [this] { goToMenu(); };
        session.onBackSelectionChange = [this](bool selected) { chrome_.backButton.setSelected(selected); };
        session.onLayoutChange = [this] {
            if (onContentHeightChange) onContentHeightChange();
        };
    }
}

std::vector<SaveSlots::Slot> GameView::saveSlotList() const {
    std::vector<SaveSlots::Slot> slots;
    for (const auto& entry : roster_.entries()) {
        // A puzzle moves only by the player's hand, and each move is written at once.
        const bool paced = kindOf(entry.row->game) != GameKind::puzzle;
        slots.push_back({std::string(entry.row->slotKey), entry.session.get(), paced});
    }
    return slots;
}

GameView::SettingsWrites::SettingsWrites(GameView& view) : view(view), opened(!view.settingsWrites_) {
    if (opened) view.settingsWrites_.emplace(view.settingsFile);
}

GameView::SettingsWrites::~SettingsWrites() {
    if (opened) view.settingsWrites_.reset();
}

void GameView::notePlayed() {
    if (const GameRow* shown = row(screen_)) saveSlots_.notePlayed(std::string(shown->slotKey));
}

void GameView::saveProgress() {
    if (!saveSlots_.ready || saveSlots_.suppressed) return;
    // The writer takes writes in the order they come: the run goes first, the slot showing its end after it.
    runRecorder_.endFinishedRun();
    settingsWrites_.reset();
    const std::string text = nlohmann::json(std::string(toString(screen_))).dump();
    const files::Bytes navigation(text.begin(), text.end());
    if (inputDepth_ > 0) {
        // Keys come faster than frames: each frame's input writes one slot at most, the shown game's first.
        if (inputHandedOver_) {
            savePending_ = true;
            return;
        }
        std::vector<SaveSlots::Slot> slots = saveSlotList();
        const GameSession* shown = currentSession();
        std::stable_partition(slots.begin(), slots.end(),
                              [shown](const SaveSlots::Slot& slot) { return slot.session == shown; });
        const SaveSlots::Pass pass = saveSlots_.save(slots, navigation, 1);
        inputHandedOver_ = pass.handedOver > 0;
        savePending_ = savePending_ || !pass.complete;
        return;
    }
    // The wall-clock games save what they earned up to now.
    for (const auto& entry : roster_.entries()) entry.session->advanceClock();
    savePending_ = false;
    saveSlots_.save(saveSlotList(), navigation);
}

void GameView::applyCloudSnapshot(const CloudSaveSnapshot& snapshot) {
    if (!saveSlots_.applyCloudSnapshot(snapshot, saveSlotList())) return;
    bindGameCallbacks();
    refreshHarvestState();
    wake();
    setNeedsDisplay();
    layoutChrome(mediaTime());
}

void GameView::sessionDidChange() {
    wake();
    setNeedsDisplay();
    if (auto* shown = currentSession()) {
        const Size size = shown->preferredSize();
        if (!lastSessionSize_ || *lastSessionSize_ != size) {
            lastSessionSize_ = size;
            if (onContentHeightChange) onContentHeightChange();
        }
        if (kindOf(*currentArcadeGame()) != GameKind::arcade) accessibilityLabel_ = shown->accessibilitySummary();
        if (kindOf(*currentArcadeGame()) == GameKind::puzzle) {
            accessibilityHelp_ = shown->supportsPause()
                                     ? "Space pauses or resumes. R restarts while paused. Backtick returns to games. "
                                       "Escape closes the panel."
                                     : "Use the game controls. R starts over. Backtick returns to games. Escape "
                                       "closes the panel.";
        }
    }
    refreshHarvestState();
    layoutChrome(mediaTime());
    saveProgress();
}

}  // namespace lumetto
