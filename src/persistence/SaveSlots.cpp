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
constexpr std::string_view saveFailurePrefix = "Could not save progress.";
constexpr const char* preserveFailure = "Could not preserve the older save. The game has not restarted.";

}  // namespace

SaveSlots::SaveSlots(GameSaveStore* store) : store_(store) {
    if (store_) {
        store_->onWriteResult = [this](const std::string& key, const std::optional<std::string>& failure) {
            writeResult(key, failure);
        };
    }
}

void SaveSlots::load(std::vector<Slot> slots, const std::function<void(const files::Bytes&)>& restoreNavigation) {
    if (!store_) return;
    std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.key < b.key; });
    for (const Slot& slot : slots) {
        try {
            store_->load(slot.key, [&slot](const files::Bytes& payload) { slot.session->restore(payload); });
        } catch (const std::exception& error) {
            lastError_ = loadFailure;
            logLine("Could not load saved game " + slot.key + ": " + error.what());
        }
    }
    try {
        store_->load(navigationKey, restoreNavigation);
    } catch (const std::exception& error) {
        lastError_ = loadFailure;
        logLine(std::string("Could not load saved navigation: ") + error.what());
    }
    if (!store_->recoveredGames().empty()) lastError_ = recoveredNotice;
}

void SaveSlots::save(const std::vector<Slot>& slots, const files::Bytes& navigation) {
    if (!ready || suppressed || !store_) return;
    bool failed = false;
    auto saveSlot = [&](const std::string& key, auto&& payload) {
        try {
            store_->save(payload(), key);
        } catch (const std::exception& error) {
            failed = true;
            if (!lastError_) logLine("Could not save game " + key + ": " + error.what());
        }
    };
    for (const Slot& slot : slots) saveSlot(slot.key, [&] { return slot.session->saveData(); });
    saveSlot(navigationKey, [&] { return navigation; });

    if (failed) {
        lastError_ = saveFailure;
    } else if (failingSlots_.empty() && lastError_ && lastError_->starts_with(saveFailurePrefix)) {
        lastError_.reset();
    }
}

void SaveSlots::writeResult(const std::string& key, const std::optional<std::string>& failure) {
    if (!failure) {
        failingSlots_.erase(key);
        if (failingSlots_.empty() && lastError_ && lastError_->starts_with(saveFailurePrefix)) lastError_.reset();
        return;
    }
    if (!lastError_) logLine("Could not save game " + key + ": " + *failure);
    failingSlots_.insert(key);
    lastError_ = saveFailure;
}

bool SaveSlots::applyCloudSnapshot(const CloudSaveSnapshot& snapshot, const std::vector<Slot>& slots) {
    auto slot = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.key == snapshot.slotId; });
    if (!store_ || slot == slots.end()) throw GameSaveStore::SaveError::invalid("No game is synced under this key.");
    const bool wasSuppressed = suppressed;
    suppressed = true;
    try {
        const bool changed = store_->applyCloudSnapshot(
            snapshot, [&slot](const files::Bytes& payload) { slot->session->restore(payload); });
        suppressed = wasSuppressed;
        return changed;
    } catch (...) {
        suppressed = wasSuppressed;
        throw;
    }
}

bool SaveSlots::preserveForRestart(const std::string& key) {
    if (!store_) return true;
    try {
        store_->preserveNewerSave(key);
        return true;
    } catch (const std::exception&) {
        lastError_ = preserveFailure;
        return false;
    }
}

}  // namespace lumetto
