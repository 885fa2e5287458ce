/*
 * Moves game states between the running sessions and the save store, and boils all outcomes down
 * to one notice. A pass asks each session for its payload and hands it to the store; a refusal
 * shows at once as an exception, while a write on another thread reports later through
 * writeResult. Those two paths keep separate sets of failing slots, and the save notice is cleared
 * only when both are empty. Loading comes first: passes do nothing until the owner sets ready.
 */
#include "persistence/SaveSlots.h"

#include <algorithm>
#include <string_view>

#include "persistence/GameSaveStore.h"
#include "platform/base/Log.h"

namespace lumetto {

namespace {

constexpr const char* loadFailure = "A saved game could not be loaded. The other games are available.";
constexpr const char* recoveredNotice = "Recovered a previous save. The latest save was damaged.";
constexpr const char* saveFailure = "Could not save progress. Check free disk space and folder access.";
// Has to stay the opening words of saveFailure and of no other notice here, since
// clearSaveFailureWhenNothingFails goes by it.
constexpr std::string_view saveFailurePrefix = "Could not save progress.";
constexpr const char* preserveFailure = "Could not preserve the older save. The game has not restarted.";

}  // namespace

// The store's callback holds this object's address, so the object must not be moved or destroyed
// while the store can still report a write.
SaveSlots::SaveSlots(GameSaveStore* store) : store_(store) {
    if (store_) {
        store_->onWriteResult = [this](const std::string& key, const std::optional<std::string>& failure) {
            writeResult(key, failure);
        };
    }
}

// Takes the slots by value because it sorts them. A slot that throws is logged and skipped, so the
// rest still load.
void SaveSlots::load(std::vector<Slot> slots, const std::function<void(const files::Bytes&)>& restoreNavigation) {
    if (!store_) return;
    std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.key < b.key; });
    for (const Slot& slot : slots) {
        try {
            store_->load(slot.key, [&slot](const files::Bytes& payload) { slot.session->restore(payload); });
        } catch (const std::exception& error) {
            setNotice(loadFailure);
            logLine("Could not load saved game " + slot.key + ": " + error.what());
        }
    }
    try {
        store_->load(navigationKey, restoreNavigation);
    } catch (const std::exception& error) {
        setNotice(loadFailure);
        logLine(std::string("Could not load saved navigation: ") + error.what());
    }
    // Comes last and so replaces a load failure notice from the same start-up.
    if (!store_->recoveredGames().empty()) setNotice(recoveredNotice);
}

SaveSlots::Pass SaveSlots::save(const std::vector<Slot>& slots, const files::Bytes& navigation,
                                std::size_t handOverLimit) {
    // A pass that is held off answers 0 handed over and complete, the defaults of Pass.
    if (!ready || suppressed || !store_) return {};
    bool failed = false;
    std::size_t handedOver = 0;
    auto saveSlot = [&](const std::string& key, auto&& payload, std::optional<GameState> state) {
        try {
            auto handed = handedStates_.find(key);
            // Spacing applies only when the state equals the one last handed over: running after
            // running waits for writeSpacing, running then paused goes out at once. Slots that are
            // not paced, and a first hand-over, have no match and get no delay.
            const bool keepsState = state && handed != handedStates_.end() && handed->second == *state;
            // The navigation is never synced: it keeps the time of its write.
            if (store_->save(payload(), key, key == navigationKey || wasPlayed(key),
                             keepsState ? writeSpacing : std::chrono::milliseconds{0})) {
                ++handedOver;
                if (state) handedStates_[key] = *state;
            }
            // Reached also when the payload was unchanged: the store took the call, so the slot no
            // longer counts as refused.
            refusedSlots_.erase(key);
            // A write on the writer thread reports back through writeResult.
            if (!store_->hasWriter()) loggedFailures_.erase(key);
        } catch (const std::exception& error) {
            failed = true;
            refusedSlots_.insert(key);
            logFailure(key, error.what());
        }
    };
    bool complete = true;
    for (const Slot& slot : slots) {
        if (handedOver >= handOverLimit) {
            complete = false;
            break;
        }
        saveSlot(slot.key, [&] { return slot.session->saveData(); },
                 slot.paced ? std::optional<GameState>(slot.session->state()) : std::nullopt);
    }
    // The navigation counts against the limit too. With a limit of 1 and the last game changed,
    // the loop ends normally but the pass is incomplete and the navigation waits for another one.
    if (complete && handedOver < handOverLimit) {
        saveSlot(navigationKey, [&] { return navigation; }, std::nullopt);
    } else {
        complete = false;
    }

    // A pass cut short by the limit without a failure leaves the notice as it is.
    if (failed) {
        setNotice(saveFailure);
    } else if (complete) {
        clearSaveFailureWhenNothingFails();
    }
    return Pass{handedOver, complete};
}

void SaveSlots::clearSaveFailureWhenNothingFails() {
    if (failingSlots_.empty() && refusedSlots_.empty() && lastError_ && lastError_->starts_with(saveFailurePrefix))
        setNotice(std::nullopt);
}

void SaveSlots::writeResult(const std::string& key, const std::optional<std::string>& failure) {
    if (!failure) {
        failingSlots_.erase(key);
        loggedFailures_.erase(key);
        // Another slot's write landing says nothing of a slot the store refuses in every pass.
        clearSaveFailureWhenNothingFails();
        return;
    }
    // For a failing slot the reasons A, B, A give two log lines; a successful write empties the
    // set, after which A is logged again.
    logFailure(key, *failure);
    failingSlots_.insert(key);
    setNotice(saveFailure);
}

void SaveSlots::logFailure(const std::string& key, const std::string& reason) {
    // Every pass retries a failing slot: a reason already logged says nothing new, even after another one.
    if (!loggedFailures_[key].insert(reason).second) return;
    logLine("Could not save game " + key + ": " + reason);
}

void SaveSlots::setNotice(std::optional<std::string> notice) {
    if (notice == lastError_) return;
    lastError_ = std::move(notice);
    if (onNoticeChange) onNoticeChange();
}

bool SaveSlots::applyCloudSnapshot(const CloudSaveSnapshot& snapshot, const std::vector<Slot>& slots) {
    auto slot = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.key == snapshot.slotId; });
    if (!store_ || slot == slots.end()) throw GameSaveStore::SaveError::invalid("No game is synced under this key.");
    // The earlier value is put back on both exits, not simply false, so a caller's own suppression
    // survives. Meanwhile a save pass triggered by the restore returns at once.
    const bool wasSuppressed = suppressed;
    suppressed = true;
    try {
        const bool changed = store_->applyCloudSnapshot(
            snapshot, [&slot](const files::Bytes& payload) { slot->session->restore(payload); });
        suppressed = wasSuppressed;
        // What the game holds now is the service's copy: no play here has changed it yet.
        if (changed) playedSlots_.erase(snapshot.slotId);
        return changed;
    } catch (...) {
        suppressed = wasSuppressed;
        throw;
    }
}

bool SaveSlots::preserveForRestart(const std::string& key) {
    // Without a store there is no file to lose, so the restart may go ahead.
    if (!store_) return true;
    try {
        store_->preserveNewerSave(key);
        return true;
    } catch (const std::exception&) {
        setNotice(preserveFailure);
        return false;
    }
}

}  // namespace lumetto
