// The client of the leaderboard service and keeper of the pending-runs queue. Requests run one at a time on the
// service's own worker thread; the queue (in the defaults store) and every callback stay on the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "leaderboard/LeaderboardRun.h"
#include "leaderboard/LeaderboardWire.h"
#include "platform/net/ServiceError.h"

namespace lumetto {

class Defaults;
class MainQueue;
namespace net {
class MainHop;
class Worker;
}

// What the leaderboard model needs of the service. Every callback runs on the main thread.
class LeaderboardUIService {
public:
    virtual ~LeaderboardUIService() = default;
    virtual void fetchSummary(net::ServiceCallback<LeaderboardSummary> done) = 0;
    virtual void fetchBoard(const std::string& gameId, const std::string& mode, const std::string& difficulty,
                            net::ServiceCallback<LeaderboardResponse> done) = 0;
    virtual void fetchProfile(const std::string& token, net::ServiceCallback<PlayerProfile> done) = 0;
    virtual void updateName(const std::string& name, const std::string& token,
                            net::ServiceCallback<std::monostate> done) = 0;
    virtual void updateAvatar(const std::string& seed, const std::string& token,
                              net::ServiceCallback<PlayerProfile> done) = 0;
};

class LeaderboardService final : public LeaderboardSubmitting, public LeaderboardUIService {
public:
    using TokenProvider = std::function<std::optional<std::string>()>;

    struct PostOutcome {
        enum class Kind {
            accepted,    // taken, or refused for good (400, 409): the run leaves the queue
            retryLater,  // another status, or a reply that is not HTTP: stays queued
            failed,      // no reply at all: stays queued
        };
        Kind kind = Kind::failed;
        std::optional<LeaderboardSubmission> submission;
    };

    static constexpr const char* queueKey = "leaderboard.pendingRuns.v1";
    // Runs the service keeps refusing would otherwise grow the defaults file without end.
    static constexpr std::size_t maxQueuedRuns = 200;

    // `baseUrl` absent: the shared service address. `storedToken` gives the access token a board request
    // carries when there is one; it is called on the main thread when the request is made, and must not wait.
    // Callbacks are posted to `mainQueue`.
    LeaderboardService(std::optional<std::string> baseUrl, Defaults& defaults, TokenProvider storedToken,
                       MainQueue& mainQueue);
    // Callbacks of requests still under way are dropped.
    ~LeaderboardService() override;
    LeaderboardService(const LeaderboardService&) = delete;
    LeaderboardService& operator=(const LeaderboardService&) = delete;

    // Over the shared defaults and main queue, the service address of `net::serviceBaseUrl`, and the
    // keychain's service access token. Created on first use.
    static LeaderboardService& shared();

    const std::string& baseUrl() const { return baseUrl_; }
    // On the main thread when the service answered that it does not take a token a request carried (401).
    std::function<void()> onTokenRefused;

    // Queues the run (unless one with its runId already is) and, with a token, posts it; `done` gets the
    // service's answer, or nothing when the run stayed queued or was a duplicate.
    void submit(const LeaderboardRun& run, std::optional<std::string> token,
                std::function<void(std::optional<LeaderboardSubmission>)> done) override;
    // Posts every queued run in order; runs queued meanwhile stay. `done` may be empty.
    void flushPendingRuns(const std::string& token, std::function<void()> done = {});
    void postRun(const LeaderboardRun& run, const std::string& token, std::function<void(PostOutcome)> done);

    void fetchSummary(net::ServiceCallback<LeaderboardSummary> done) override;
    void fetchBoard(const std::string& gameId, const std::string& mode, const std::string& difficulty,
                    net::ServiceCallback<LeaderboardResponse> done) override;
    void fetchProfile(const std::string& token, net::ServiceCallback<PlayerProfile> done) override;
    void updateName(const std::string& name, const std::string& token,
                    net::ServiceCallback<std::monostate> done) override;
    void updateAvatar(const std::string& seed, const std::string& token,
                      net::ServiceCallback<PlayerProfile> done) override;

    // The queue, oldest first. A queued run that cannot be read is skipped (and logged); the rest still load.
    std::vector<LeaderboardRun> loadPendingRuns() const;
    // An empty list removes the key; beyond `maxQueuedRuns` the oldest runs are dropped, with a log line.
    void savePendingRuns(std::vector<LeaderboardRun> runs);

private:
    // From the worker: tells onTokenRefused on the main thread.
    void tokenWasRefused(net::MainHop& hop);
    template <class T>
    void request(net::HttpRequest request, std::function<T(const std::string&)> decode, net::ServiceCallback<T> done,
                 bool withStoredToken = false);

    std::string baseUrl_;
    Defaults& defaults_;
    TokenProvider storedToken_;
    std::shared_ptr<net::MainHop> shared_;
    std::unique_ptr<net::Worker> worker_;
};

}  // namespace lumetto
