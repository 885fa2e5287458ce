/*
 * Saves, the loop timer, retries and start() all funnel into schedule(), which leads to
 * performSync(). That creates the one Pass, and beginPass() fills it with credentials, the
 * manifest and the local copies. nextSlot() and slotDone() then call each other until the ids run
 * out, with downloadAndApply() as a detour, and finishPass() closes the pass. Transport replies
 * come back later, so each callback first asks isCurrent(), which compares its pass with pass_ and
 * syncGeneration_. schedule() and performSync() do nothing before start() or after stop().
 */
#include "persistence/CloudSyncCoordinator.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "games/GameTable.h"
#include "persistence/CloudSaveSignature.h"
#include "persistence/GameSaveStore.h"
#include "platform/base/Log.h"

namespace lumetto {

// The state of one pass. Callbacks share ownership of it, so a reply that comes after stop() still
// has a valid object to compare with pass_.
struct CloudSyncCoordinator::Pass {
    std::uint64_t generation = 0;
    // Token and key are read once and kept, so every slot of a pass works with the same pair.
    std::string token;
    std::string key;
    std::map<std::string, CloudSaveMetadata> remote;
    std::map<std::string, CloudSaveSnapshot> local;
    std::vector<std::string> ids;
    // Index into ids of the slot to take next. It moves on as a slot is taken, so a slot is
    // visited at most once per pass.
    std::size_t next = 0;
    bool failed = false;
};

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

// Wraps a function so that it turns into a no-op once the coordinator is gone. The wrapper holds
// only a weak reference to the cell self_, and the destructor nulls that cell. The return type is
// deduced, so this definition has to stay above the first use.
template <class Function>
auto CloudSyncCoordinator::weakly(Function function) {
    return [weak = std::weak_ptr<CloudSyncCoordinator*>(self_), function](auto&&... arguments) {
        if (auto strong = weak.lock(); strong && *strong) function(std::forward<decltype(arguments)>(arguments)...);
    };
}

const std::set<std::string>& CloudSyncCoordinator::syncableSlots() {
    // Built on the first call and kept, so a later change of the table would not be seen. The set
    // also folds rows that share a slot key into one.
    static const std::set<std::string> slots = [] {
        std::set<std::string> keys;
        for (const GameRow& row : gameTable()) keys.insert(std::string(row.slotKey));
        return keys;
    }();
    return slots;
}

bool CloudSyncCoordinator::isLocalNewer(const CloudSaveSnapshot& local, Date remoteModifiedAt,
                                        std::string_view remoteRevision) {
    // The time decides alone whenever the two differ. On a tie the greater lower-case revision
    // text wins, so two machines looking at the same pair pick the same copy: at equal times a
    // local "b2…" beats a remote "a9…", and equal revisions give false.
    if (local.modifiedAt != remoteModifiedAt) return local.modifiedAt > remoteModifiedAt;
    const std::string mine = local.revision.lowerString();
    const std::string theirs = lowered(remoteRevision);
    return mine != theirs && mine > theirs;
}

// Attempt 1 gives 1 << 1 = 2 s, attempt 3 gives 8 s, and attempt 9 is clamped to 5 and gives 32 s.
// The clamp also keeps the shift count in range however long the failures go on.
int CloudSyncCoordinator::retryDelay(int attempt) { return 1 << std::clamp(attempt, 0, 5); }

// The store, transport and queue are kept as references and are still used by stop() in the
// destructor, so they must outlive the coordinator.
CloudSyncCoordinator::CloudSyncCoordinator(GameSaveStore& store, CloudSyncTransport& transport,
                                           TextProvider tokenProvider, TextProvider keyProvider, Apply apply,
                                           MainQueue& queue)
    : store_(store),
      transport_(transport),
      tokenProvider_(std::move(tokenProvider)),
      keyProvider_(std::move(keyProvider)),
      apply_(std::move(apply)),
      queue_(queue),
      self_(std::make_shared<CloudSyncCoordinator*>(this)) {}

CloudSyncCoordinator::~CloudSyncCoordinator() {
    if (running_) stop();
    *self_ = nullptr;
}

// On a running coordinator the hook and the loop are left alone, so repeated calls do not stack a
// second timer chain.
void CloudSyncCoordinator::start(bool immediately) {
    if (!running_) {
        running_ = true;
        store_.onSave = weakly([this](const CloudSaveSnapshot& snapshot) {
            if (!syncableSlots().count(snapshot.slotId)) return;
            // From the next turn of the queue, so a save pass finishes before anything is scheduled.
            queue_.post(weakly([this] { schedule(debounceSeconds); }));
        });
        // Without this request the first pass comes from a save after 5 s or from the first loop
        // tick after 60 s.
        if (immediately) schedule(0);
        scheduleLoopTick();
    } else if (immediately) {
        schedule(0);
    }
}

void CloudSyncCoordinator::stop() {
    running_ = false;
    store_.onSave = nullptr;
    if (debounceTask_) queue_.cancel(*debounceTask_);
    if (periodicTask_) queue_.cancel(*periodicTask_);
    // The aborted requests still report a failure later. By then the new generation and the empty
    // pass_ make isCurrent() false, so no slot is marked failed and no retry is booked.
    if (pass_) transport_.cancelAll();
    ++syncGeneration_;
    syncPending_ = false;
    debounceTask_.reset();
    periodicTask_.reset();
    pass_.reset();
}

void CloudSyncCoordinator::scheduleLoopTick() {
    // Every wait counts the time the machine slept: a minute that ended during a sleep is over at the wake.
    periodicTask_ = queue_.postAfterCountingSleep(periodSeconds, weakly([this] {
        // This task has fired, so its id is dropped before a new one is stored.
        periodicTask_.reset();
        if (!running_) return;
        // Re-armed before the pass is requested, so the loop goes on whatever the pass does. The
        // request below also replaces a waiting retry: one due in 32 s is pulled forward by the
        // tick.
        scheduleLoopTick();
        schedule(0);
    }));
}

void CloudSyncCoordinator::schedule(int seconds) {
    if (!running_) return;
    // Only one request waits at a time and the latest wins. Saves at 0 s and 3 s give a single
    // pass at 8 s.
    if (debounceTask_) queue_.cancel(*debounceTask_);
    auto task = weakly([this] {
        // Cleared before the pass starts, because the pass can end inside performSync() and lead
        // to a new wait, whose id must not be wiped.
        debounceTask_.reset();
        performSync();
    });
    debounceTask_ =
        seconds >= 1 ? queue_.postAfterCountingSleep(seconds, std::move(task)) : queue_.post(std::move(task));
}

void CloudSyncCoordinator::performSync() {
    if (!running_) return;
    if (pass_) {
        // Any number of requests during a pass collapse into one follow-up, which finishPass()
        // schedules.
        syncPending_ = true;
        return;
    }
    pass_ = std::make_shared<Pass>();
    pass_->generation = ++syncGeneration_;
    beginPass(pass_);
}

bool CloudSyncCoordinator::isCurrent(const Pass& pass) const {
    // All three conditions matter: finishPass() and stop() empty pass_, a new pass changes the
    // pointer, and stop() also moves the generation on.
    return pass_ && pass_.get() == &pass && pass.generation == syncGeneration_;
}

void CloudSyncCoordinator::beginPass(const std::shared_ptr<Pass>& pass) {
    // An unprovisioned machine never talks to the service.
    auto token = tokenProvider_ ? tokenProvider_() : std::nullopt;
    // A skipped pass leaves retryAttempt_ as it is and books no retry. The next save, loop tick or
    // explicit request tries again.
    if (!token) return finishPass(pass, PassOutcome::skipped);
    auto key = keyProvider_ ? keyProvider_() : std::nullopt;
    if (!key) return finishPass(pass, PassOutcome::skipped);
    pass->token = std::move(*token);
    pass->key = std::move(*key);

    transport_.fetchManifest(pass->token, weakly([this, pass](net::ServiceResult<std::vector<CloudSaveMetadata>> result) {
        if (!isCurrent(*pass)) return;
        if (!result.ok()) return finishPass(pass, PassOutcome::failed);
        for (CloudSaveMetadata& entry : result.value()) {
            // Unknown slots are dropped before the duplicate check, so a repeated entry for one of
            // them does not fail the pass.
            if (!syncableSlots().count(entry.slotId)) continue;
            // Two entries for one slot leave no way to tell which copy the service holds.
            if (pass->remote.count(entry.slotId)) return finishPass(pass, PassOutcome::failed);
            std::string id = entry.slotId;
            pass->remote.emplace(std::move(id), std::move(entry));
        }
        // The local copies are read only once the manifest is here, so a save made during the
        // fetch already takes part in the comparison.
        for (CloudSaveSnapshot& snapshot : store_.cloudSnapshots(syncableSlots())) {
            std::string id = snapshot.slotId;
            pass->local.emplace(std::move(id), std::move(snapshot));
        }
        pass->ids.assign(syncableSlots().begin(), syncableSlots().end());
        nextSlot(pass);
    }));
}

// Takes one slot, decides it and returns. A slot that needs no request recurses through
// slotDone(), so the depth is bounded by the number of slots.
void CloudSyncCoordinator::nextSlot(const std::shared_ptr<Pass>& pass) {
    if (!isCurrent(*pass)) return;
    if (pass->next == pass->ids.size())
        return finishPass(pass, pass->failed ? PassOutcome::failed : PassOutcome::complete);
    const std::string& id = pass->ids[pass->next++];
    auto local = pass->local.find(id);
    auto remote = pass->remote.find(id);
    const bool hasLocal = local != pass->local.end();
    const bool hasRemote = remote != pass->remote.end();

    if (!hasLocal && !hasRemote) return slotDone(pass, false);
    // This branch comes before the neverPlayed test, so an untouched local slot is uploaded too
    // when the service has none.
    if (!hasRemote) {
        // The service had no copy: what it answers changes nothing here.
        transport_.upload(local->second, pass->token,
                          weakly([this, pass](net::ServiceResult<CloudSaveUploadResult> result) {
                              if (isCurrent(*pass)) slotDone(pass, !result.ok());
                          }));
        return;
    }
    // An empty expected revision tells the guard that the slot had no local copy at decision time.
    if (!hasLocal) return downloadAndApply(pass, id, std::nullopt);

    const CloudSaveSnapshot& mine = local->second;
    const CloudSaveMetadata& theirs = remote->second;
    // Equal revisions count as in step; neither the times nor the digests are compared.
    if (mine.revision.lowerString() == lowered(theirs.revision)) return slotDone(pass, false);
    auto theirDate = cloudsig::parseWireDate(theirs.modifiedAt);
    // Without a readable time no winner can be chosen. The slot is passed over without counting as
    // a failure, so it causes no retry.
    if (!theirDate) return slotDone(pass, false);
    // A slot no play has changed (a fresh machine's first start) never goes over a copy the service holds.
    if (mine.modifiedAt == CloudSaveSnapshot::neverPlayed || !isLocalNewer(mine, *theirDate, theirs.revision))
        return downloadAndApply(pass, id, mine.revision);

    transport_.upload(mine, pass->token,
                      weakly([this, pass, id, revision = mine.revision](net::ServiceResult<CloudSaveUploadResult> result) {
                          if (!isCurrent(*pass)) return;
                          if (!result.ok()) return slotDone(pass, true);
                          // The service kept its own copy, so that copy is fetched instead. The
                          // revision captured before the upload goes along, so a save made in the
                          // meantime is still noticed.
                          if (!result.value().accepted) return downloadAndApply(pass, id, revision);
                          slotDone(pass, false);
                      }));
}

void CloudSyncCoordinator::slotDone(const std::shared_ptr<Pass>& pass, bool failed) {
    // A slot that keeps failing must not hold back the slots after it: the pass goes on and fails at its end.
    if (failed) pass->failed = true;
    nextSlot(pass);
}

void CloudSyncCoordinator::downloadAndApply(const std::shared_ptr<Pass>& pass, const std::string& slotId,
                                            std::optional<Uuid> expectedRevision) {
    transport_.download(slotId, pass->token, weakly([this, pass, slotId, expectedRevision](
                                                        net::ServiceResult<CloudSaveDocument> result) {
        if (!isCurrent(*pass)) return;
        if (!result.ok()) return slotDone(pass, true);
        // A refusal counts as a failed slot, so the pass goes on and is retried as a whole.
        auto refuse = [&](const char* reason) {
            logLine("Cloud sync: refused the downloaded save " + slotId + ": " + reason);
            slotDone(pass, true);
        };
        auto snapshot = result.value().snapshot();
        if (!snapshot) return refuse("the document cannot be read");
        if (snapshot->slotId != slotId) return refuse("the document names another slot");
        if (cloudsig::payloadDigest(snapshot->payload) != snapshot->payloadSha256)
            return refuse("the payload does not match its digest");
        if (!snapshot->hasValidSignature(pass->key)) return refuse("the signature is not valid");

        // The revision guard: a slot saved here after the decision was taken is decided again by the next pass.
        // A slot that had no local copy is guarded too: its first local save must not be overwritten.
        auto current = store_.cloudSnapshot(slotId);
        // With revision A expected, a current A is unchanged, while B or no copy at all counts as
        // changed. With none expected, any current copy counts as changed.
        const bool changed = expectedRevision ? !current || current->revision != *expectedRevision : current.has_value();
        if (changed) return slotDone(pass, false);

        try {
            apply_(*snapshot);
        } catch (const GameSaveStore::SaveError& error) {
            // A newer version's slot stays until that game is restarted here; retrying cannot change that.
            return slotDone(pass, error.kind() != GameSaveStore::SaveError::Kind::newerVersion);
        } catch (const std::exception&) {
            return slotDone(pass, true);
        }
        slotDone(pass, false);
    }));
}

void CloudSyncCoordinator::finishPass(const std::shared_ptr<Pass>& pass, PassOutcome outcome) {
    if (!isCurrent(*pass)) return;
    // performSync() hands in pass_ itself by reference, so `pass` may be empty after this reset
    // and must not be used below it.
    pass_.reset();
    if (outcome == PassOutcome::complete) retryAttempt_ = 0;
    if (outcome == PassOutcome::failed && running_) {
        ++retryAttempt_;
        // The count is raised first, so the first failure waits 2 s and the third in a row 8 s.
        schedule(retryDelay(retryAttempt_));
    }
    // Called with the pass closed and the retry booked, so the listener sees passUnderWay() false
    // and can call stop() to drop the retry.
    if (onPassEnd) onPassEnd(outcome);
    // The pending request replaces a retry booked above, since schedule() cancels the waiting one.
    if (syncPending_) {
        syncPending_ = false;
        schedule(0);
    }
}

}  // namespace lumetto
