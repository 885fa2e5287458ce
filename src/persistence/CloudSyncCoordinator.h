// Keeps the game slots of the save store and the sync service in step: a pass at start, 5 s after a slot save
// (debounced), every 60 s and after a failure with a growing delay. A pass compares the manifest with the local
// slots, uploads where the local copy wins, and downloads, verifies and applies where the service's copy wins.
// Everything runs on the main thread; nothing is shown or logged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "persistence/CloudSaveSnapshot.h"
#include "persistence/CloudSyncTransport.h"
#include "platform/base/MainQueue.h"

namespace lumetto {

class GameSaveStore;

class CloudSyncCoordinator {
public:
    using TextProvider = std::function<std::optional<std::string>()>;
    // Stores and restores a verified snapshot, or throws.
    using Apply = std::function<void(const CloudSaveSnapshot&)>;

    static constexpr int debounceSeconds = 5;
    static constexpr int periodSeconds = 60;
    static constexpr int longestRetrySeconds = 32;

    // The slots that are synced: every game's slot in the game table, never "navigation". Ascending order.
    static const std::set<std::string>& syncableSlots();
    // Whether the local copy wins over the service's copy with that time and revision text.
    static bool isLocalNewer(const CloudSaveSnapshot& local, Date remoteModifiedAt, std::string_view remoteRevision);
    // 2^min(n, 5) seconds after the n-th failed pass in a row.
    static int retryDelay(int attempt);

    // Made stopped. `queue` runs every wait and hop; `tokenProvider` and `keyProvider` are read at the start
    // of every pass.
    CloudSyncCoordinator(GameSaveStore& store, CloudSyncTransport& transport, TextProvider tokenProvider,
                         TextProvider keyProvider, Apply apply, MainQueue& queue);
    ~CloudSyncCoordinator();
    CloudSyncCoordinator(const CloudSyncCoordinator&) = delete;
    CloudSyncCoordinator& operator=(const CloudSyncCoordinator&) = delete;

    // Installs the save hook and the 60 s loop; with `immediately`, asks for a pass now (also when running).
    void start(bool immediately);
    // Clears the hook, cancels every wait and the pass under way; that pass acts on nothing any more.
    void stop();
    // (Re)starts the one waiting pass request: after `seconds` (below 1: at the next turn of the queue).
    void schedule(int seconds);
    // Runs a pass now, or marks one pending when a pass is under way.
    void performSync();

    enum class PassOutcome {
        skipped,   // no token or no key: nothing was sent
        complete,  // every slot visited without a failure
        failed,    // the manifest failed, or at least one slot did; a retry is scheduled
    };

    bool running() const { return running_; }
    bool passUnderWay() const { return pass_ != nullptr; }
    int retryAttempt() const { return retryAttempt_; }
    // Told of the end of every pass that is still current.
    std::function<void(PassOutcome)> onPassEnd;

private:
    struct Pass;

    void beginPass(const std::shared_ptr<Pass>& pass);
    void nextSlot(const std::shared_ptr<Pass>& pass);
    void slotDone(const std::shared_ptr<Pass>& pass, bool failed);
    void downloadAndApply(const std::shared_ptr<Pass>& pass, const std::string& slotId,
                          std::optional<Uuid> expectedRevision);
    void finishPass(const std::shared_ptr<Pass>& pass, PassOutcome outcome);
    void scheduleLoopTick();
    bool isCurrent(const Pass& pass) const;
    // A callback that runs only while this coordinator exists.
    template <class Function>
    auto weakly(Function function);

    GameSaveStore& store_;
    CloudSyncTransport& transport_;
    TextProvider tokenProvider_;
    TextProvider keyProvider_;
    Apply apply_;
    MainQueue& queue_;

    std::optional<MainQueue::TaskId> debounceTask_;
    std::optional<MainQueue::TaskId> periodicTask_;
    std::shared_ptr<Pass> pass_;
    // Identity of the latest pass start or stop: a finishing pass acts only while it is still current.
    std::uint64_t syncGeneration_ = 0;
    bool syncPending_ = false;
    int retryAttempt_ = 0;
    bool running_ = false;
    std::shared_ptr<CloudSyncCoordinator*> self_;
};

}  // namespace lumetto
