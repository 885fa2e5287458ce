// What the cloud sync tests share: a store in a temporary home, the sync client and coordinator on the loopback
// service, a manual clock and queue the test drains while the client's worker answers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "persistence/CloudSyncCoordinator.h"
#include "persistence/CloudSyncService.h"
#include "persistence/GameSaveStore.h"
#include "persistence/SaveTestSupport.h"
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "support/LoopbackService.h"
#include "support/LoopbackSync.h"
#include "support/TempDir.h"

namespace lumetto::synctest {

inline constexpr const char* token = "device-token-1";
inline constexpr const char* key = "cloud-sync-key-1";

// Drains the queue until `condition` holds; false after ten seconds of real time.
inline bool drainUntil(ManualQueue& queue, const std::function<bool()>& condition) {
    return test::LoopbackService::waitFor([&] {
        queue.drain();
        return condition();
    });
}

// A wire date text `seconds` after the clock's start date.
inline std::string wireDate(double sinceReference) { return cloudsig::formatWireDate(Date{sinceReference}); }

// One machine: its own home with a store, its own coordinator, sharing the clock, queue and service.
struct Machine {
    Machine(ManualClock& clock, ManualQueue& queue, CloudSyncTransport& transport)
        : clock(clock),
          queue(queue),
          store(home.path() / "SavedGames", [&clock] { return clock.now(); },
                [](const CloudSaveSnapshot& snapshot) { return snapshot.hasValidSignature(key); }),
          coordinator(
              store, transport, [this] { return tokenValue; }, [this] { return keyValue; },
              [this](const CloudSaveSnapshot& snapshot) {
                  if (store.applyCloudSnapshot(snapshot, [this, &snapshot](const GameSaveStore::Bytes& payload) {
                          if (refuseRestore) throw GameSaveStore::SaveError::invalid("the game refused it");
                          games[snapshot.slotId] = savetest::text(payload);
                      }))
                      applied.push_back(snapshot.slotId);
              },
              queue) {
        coordinator.onPassEnd = [this](CloudSyncCoordinator::PassOutcome outcome) {
            outcomes.push_back(outcome);
            passTimes.push_back(this->clock.monotonicNow());
        };
    }

    // A save, and the turn of the main loop that follows it at once.
    void save(const std::string& slot, const std::string& payload) {
        store.save(savetest::bytes(payload), slot);
        queue.drain();
    }
    std::optional<CloudSaveSnapshot> local(const std::string& slot) const { return store.cloudSnapshot(slot); }

    // Starts (or asks a running coordinator for) an immediate pass and waits for its end.
    CloudSyncCoordinator::PassOutcome pass() {
        const std::size_t before = outcomes.size();
        coordinator.start(true);
        EXPECT_TRUE(drainUntil(queue, [&] { return outcomes.size() > before; }));
        return outcomes.empty() ? CloudSyncCoordinator::PassOutcome::skipped : outcomes.back();
    }
    // Moves the clock one second at a time, letting every pass that comes due run to its end.
    void advance(double seconds) {
        for (double done = 0; done < seconds; done += 1) {
            clock.advance(1);
            EXPECT_TRUE(drainUntil(queue, [&] { return !coordinator.passUnderWay(); }));
        }
    }

    ManualClock& clock;
    ManualQueue& queue;
    TempDir home;
    GameSaveStore store;
    std::optional<std::string> tokenValue = std::string(token);
    std::optional<std::string> keyValue = std::string(key);
    bool refuseRestore = false;
    std::map<std::string, std::string> games;
    std::vector<std::string> applied;
    std::vector<CloudSyncCoordinator::PassOutcome> outcomes;
    std::vector<double> passTimes;
    CloudSyncCoordinator coordinator;
};

struct SyncFixture {
    ManualClock clock;
    ManualQueue queue{clock};
    test::LoopbackService server;
    test::LoopbackSync sync{server, token, key};
    CloudSyncService service{server.baseUrl(), queue};

    std::unique_ptr<Machine> machine() { return std::make_unique<Machine>(clock, queue, service); }

    // A slot as the service holds it, signed by the service when it is served.
    static test::LoopbackSync::Slot remoteSlot(const std::string& slot, const std::string& payload,
                                               const std::string& modifiedAt,
                                               const std::string& revision = Uuid::random().lowerString()) {
        return {slot, revision, modifiedAt, payload, ""};
    }
    std::vector<std::string> slotRequests(const std::string& method, const std::string& slot) const {
        std::vector<std::string> out;
        for (const auto& request : sync.requests())
            if (request.method == method && request.path == "/api/sync/" + slot) out.push_back(request.body);
        return out;
    }
};

}  // namespace lumetto::synctest
