// The host's save slots: the start-up load of every game's slot and of the navigation, the save pass that writes
// only what changed, and the one notice the status menu shows. Speaks to the games only through their seam.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "games/GameSession.h"
#include "platform/base/Files.h"

namespace lumetto {

class GameSaveStore;
struct CloudSaveSnapshot;

class SaveSlots {
public:
    struct Slot {
        std::string key;
        GameSession* session;
        // The game moves on its own (a run, an economy's clock), so every pass has a new payload for it.
        bool paced = false;
    };
    static constexpr const char* navigationKey = "navigation";
    // The autosave's interval: play that only moves on writes no more often.
    static constexpr std::chrono::milliseconds writeSpacing{1000};

    explicit SaveSlots(GameSaveStore* store);

    // Every slot in ascending key order, then the navigation; a slot that fails keeps its game as it was.
    void load(std::vector<Slot> slots, const std::function<void(const files::Bytes&)>& restoreNavigation);
    // Each slot in the given order, then the navigation payload; unchanged payloads are not written. After
    // `handOverLimit` changed payloads the pass stops before reading the next game. A paced game whose state
    // (running, paused, over) is the one its slot was last handed over with reaches the disk at most once per
    // `writeSpacing`, with its newest payload; a changed state, the other games and the navigation go at once.
    struct Pass {
        std::size_t handedOver = 0;
        bool complete = true;
    };
    Pass save(const std::vector<Slot>& slots, const files::Bytes& navigation,
              std::size_t handOverLimit = std::numeric_limits<std::size_t>::max());
    // Hands a verified cloud snapshot to its game through the store, with save passes held off meanwhile;
    // answers whether the slot changed. A key that is none of `slots` (the navigation, say) is refused with
    // SaveError::invalid; the store's and the game's errors pass through, with the game and the file unchanged.
    [[nodiscard]] bool applyCloudSnapshot(const CloudSaveSnapshot& snapshot, const std::vector<Slot>& slots);
    // The player changed the slot's game on this machine: its writes from now on carry the time of the write. Until
    // then a slot's writes keep the time of the state they hold, so a fresh start never wins over a played copy.
    void notePlayed(const std::string& key) { playedSlots_.insert(key); }
    bool wasPlayed(const std::string& key) const { return playedSlots_.count(key) > 0; }
    // Before a restart overwrites a newer version's slot, its file is kept aside; false when that failed.
    [[nodiscard]] bool preserveForRestart(const std::string& key);

    // Save passes do nothing until start-up has restored the games, and while a caller suppresses them.
    bool ready = false;
    bool suppressed = false;

    const std::optional<std::string>& lastError() const { return lastError_; }
    // Told whenever lastError changes, so that the status menu shows the latest notice.
    std::function<void()> onNoticeChange;

private:
    void writeResult(const std::string& key, const std::optional<std::string>& failure);
    void logFailure(const std::string& key, const std::string& reason);
    void setNotice(std::optional<std::string> notice);
    void clearSaveFailureWhenNothingFails();

    GameSaveStore* store_;
    std::optional<std::string> lastError_;
    // Slots whose last write on the writer thread failed; the notice stays until they are written.
    std::set<std::string> failingSlots_;
    // Slots the last pass could not hand to the store (a newer version's slot, a payload that failed); the
    // notice stays until a pass hands them over.
    std::set<std::string> refusedSlots_;
    // Slots the player changed since start-up or since cloud sync last replaced them.
    std::set<std::string> playedSlots_;
    // The state of each slot's game when the slot was last handed to the store.
    std::map<std::string, GameState> handedStates_;
    // The reasons logged for each failing slot since it last saved: each is logged once.
    std::map<std::string, std::set<std::string>> loggedFailures_;
};

}  // namespace lumetto
