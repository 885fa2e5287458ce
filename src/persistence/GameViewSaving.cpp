// The host view's persistence: the start-up restore of every slot and the screen, the callback wiring, the save
// pass, and the refresh after a puzzle game changed.
#include "app/GameView.h"
#include "persistence/ArcadeSnapshot.h"
#include "persistence/GameSaveStore.h"
#include "platform/base/Log.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

namespace lumetto {

namespace {

// These notices land in lastSaveError_, a single field, so a later one replaces an earlier one;
// the details of a failed load go to the log instead.
constexpr const char* loadFailure = "A saved game could not be loaded. The other games are available.";
constexpr const char* recoveredNotice = "Recovered a previous save. The latest save was damaged.";
constexpr const char* saveFailure = "Could not save progress. Check free disk space and folder access.";
// Has to stay the opening words of saveFailure: saveProgress recognises its own notice by this
// prefix before clearing it.
constexpr std::string_view saveFailurePrefix = "Could not save progress.";
constexpr const char* navigationKey = "navigation";

// The synchronised game slots in ascending text order, the order of the start-up pass.
constexpr std::array<const char*, 11> gameSlotsSorted{"breakout", "fallingBlocks", "farm",     "miner",
                                                      "pong",     "runner",        "shooter",  "snake",
                                                      "solitaire", "twenty48",     "wordScramble"};

GameSaveStore::Bytes bytesOf(const std::string& text) { return GameSaveStore::Bytes(text.begin(), text.end()); }

// Slots of games that have a model in this version; the others are left on disk untouched.
bool hasModel(std::string_view key) { return key == "runner" || key == "twenty48"; }

}  // namespace

// Each slot has its own try, so a save that throws sets the notice and the loop goes on to the
// next game. The screen is read after the games.
void GameView::loadSavedGames() {
    if (!saveStore_) return;
    for (const char* key : gameSlotsSorted) {
        if (!hasModel(key)) continue;
        try {
            saveStore_->load(key, [this, key](const GameSaveStore::Bytes& payload) { restore(key, payload); });
        } catch (const std::exception& error) {
            lastSaveError_ = loadFailure;
            logLine(std::string("Could not load saved game ") + key + ": " + error.what());
        }
    }
    try {
        saveStore_->load(navigationKey, [this](const GameSaveStore::Bytes& payload) { restoreNavigation(payload); });
    } catch (const std::exception& error) {
        lastSaveError_ = loadFailure;
        logLine(std::string("Could not load saved navigation: ") + error.what());
    }
    // Checked last, so a recovery notice replaces a load failure set above; that failure is still
    // in the log.
    if (!saveStore_->recoveredGames().empty()) lastSaveError_ = recoveredNotice;
}

// The runner's payload is decoded in full before the assignment, so a save that fails to decode
// throws with *game_ unchanged. loadSavedGames catches the exception and turns it into a notice.
void GameView::restore(const std::string& key, const GameSaveStore::Bytes& payload) {
    if (key == "runner") {
        *game_ = decodeArcadeSave<Game>(payload);
    } else if (key == "twenty48") {
        twenty48_->restore(payload);
    } else {
        throw GameSaveStore::SaveError::invalid("No game is saved under this key.");
    }
}

void GameView::restoreNavigation(const GameSaveStore::Bytes& payload) {
    // Malformed JSON already throws here. The checks below refuse well-formed values such as 5 and
    // texts that name no screen, so setScreen only ever gets a known one.
    auto value = nlohmann::json::parse(payload.begin(), payload.end());
    if (!value.is_string()) throw GameSaveStore::SaveError::invalid("The saved screen is not a text.");
    auto screen = gameScreenFromString(value.get<std::string>());
    if (!screen) throw GameSaveStore::SaveError::invalid("The saved screen names no screen.");
    // A host closed in the settings comes back in the menu.
    setScreen(*screen == Screen::settings ? Screen::menu : *screen);
}

// Belongs after loadSavedGames: restoring the runner assigns a whole decoded Game over *game_,
// which would undo a best score and callback set earlier. The callbacks refer to this view and its
// settings, so they must not fire once the view is gone.
void GameView::bindGameCallbacks() {
    AppSettings& settings = settings_;
    game_->best = std::max(game_->best, settings.bestScore(ArcadeGame::runner));
    game_->onNewBest = [&settings](std::int64_t best) { settings.recordBest(best, ArcadeGame::runner); };

    // The higher best wins on both sides: a restored 1500 against 1200 in the settings gives the
    // game 1500, and the next line passes that on to the settings.
    twenty48_->setBest(std::max(twenty48_->best(), settings.bestScore(ArcadeGame::twenty48)));
    settings.recordBest(twenty48_->best(), ArcadeGame::twenty48);
    twenty48_->onNewBest = [&settings](std::int64_t best) { settings.recordBest(best, ArcadeGame::twenty48); };
    twenty48_->onChange = [this] { puzzleSessionDidChange(); };
}

void GameView::saveProgress() {
    if (!saveReady_ || suppressSave_ || !saveStore_) return;
    bool failed = false;
    // The payload comes as a callable so that encoding runs inside the try: a game that cannot be
    // encoded fails its own slot and the others are still saved.
    auto saveSlot = [&](const std::string& key, auto&& payload) {
        try {
            saveStore_->save(payload(), key);
        } catch (const std::exception& error) {
            failed = true;
            // lastSaveError_ is set only after all slots were tried, so two slots failing in the
            // first bad pass are both logged, while later passes under the standing notice stay
            // quiet.
            if (!lastSaveError_) logLine("Could not save game " + key + ": " + error.what());
        }
    };
    saveSlot("runner", [&] { return encodeArcadeSave(*game_); });
    for (const auto& entry : puzzleSessions_) {
        // The screen's text is the slot key, so it must equal the key that loadSavedGames reads
        // and restore compares.
        if (entry.session) saveSlot(std::string(toString(entry.screen)), [&] { return entry.session->saveData(); });
    }
    // Stored as a JSON string, quotes included, which is the form restoreNavigation parses.
    saveSlot(navigationKey, [&] { return bytesOf(nlohmann::json(std::string(toString(screen_))).dump()); });

    if (failed) {
        lastSaveError_ = saveFailure;
    } else if (lastSaveError_ && lastSaveError_->starts_with(saveFailurePrefix)) {
        lastSaveError_.reset();
    }
}

void GameView::puzzleSessionDidChange() {
    wake();
    setNeedsDisplay();
    if (auto* session = currentPuzzleSession()) {
        Size size = session->preferredSize();
        // The size is remembered before the callback runs, so a nested call with the same size
        // does not report it again.
        if (!lastPuzzleSize_ || *lastPuzzleSize_ != size) {
            lastPuzzleSize_ = size;
            if (onContentHeightChange) onContentHeightChange();
        }
        accessibilityLabel_ = session->accessibilitySummary();
        accessibilityHelp_ = session->supportsPause()
                                 ? "Space pauses or resumes. R restarts while paused. Backtick returns to games. "
                                   "Escape closes the panel."
                                 : "Use the game controls. R starts over. Backtick returns to games. Escape closes "
                                   "the panel.";
    }
    layoutChrome(mediaTime());
    saveProgress();
}

}  // namespace lumetto
