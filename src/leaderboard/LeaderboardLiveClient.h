// The live activity feed: one WebSocket to the service while the player holds an access token. It says the
// player is active on connecting and once a minute, hands every readable event to `onEvent`, and reconnects
// after failures with a growing delay. Main thread only; a generation number keeps anything left over from an
// earlier connection, start or stop from acting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/MainQueue.h"

namespace lumetto {

namespace net {
class WebSocketClient;
struct WebSocketMessage;
}  // namespace net

struct LeaderboardLiveEvent {
    std::string type;
    std::optional<std::int64_t> activePlayerCount;
    std::optional<std::vector<std::string>> gameIds;
    friend bool operator==(const LeaderboardLiveEvent&, const LeaderboardLiveEvent&) = default;
};

class LeaderboardLiveClient {
public:
    using OnEvent = std::function<void(const LeaderboardLiveEvent&)>;

    static constexpr const char* activityMessage = R"({"type":"activity"})";
    static constexpr double heartbeatSeconds = 60;
    static constexpr std::uint16_t goingAway = 1001;

    // `baseUrl` absent: the built-in service address. Waits (heartbeat, reconnect delays) are scheduled on
    // `queue`, whose clock they follow; `onEvent` runs on it.
    LeaderboardLiveClient(std::optional<std::string> baseUrl, OnEvent onEvent, MainQueue& queue = MainQueue::shared());
    ~LeaderboardLiveClient();
    LeaderboardLiveClient(const LeaderboardLiveClient&) = delete;
    LeaderboardLiveClient& operator=(const LeaderboardLiveClient&) = delete;

    // Nothing when already running with this token and a connection; otherwise (re)starts from attempt 0.
    void start(const std::string& token);
    // Stops reconnecting and closes the connection with 1001. Safe when never started.
    void stop();

    bool isRunning() const { return shouldRun_; }
    bool hasSocket() const { return socketPresent_; }
    bool isWaitingToReconnect() const { return reconnectTask_.has_value(); }

    // The base URL with "/api/leaderboards/live" appended, "https" turned into "wss" and any other scheme
    // into "ws"; nothing when no URL can be formed.
    static std::optional<std::string> feedUrl(const std::string& baseUrl);
    // 1, 2, 4, 8, 16 s, then 30 s for attempt 5 and later.
    static double reconnectDelay(int attempt);
    // A text or binary message holding a readable event; nothing otherwise.
    static std::optional<LeaderboardLiveEvent> readEvent(const net::WebSocketMessage& message);

private:
    void connect(std::uint64_t generation, int attempt);
    void scheduleReconnect(std::uint64_t generation, int attempt);
    void heartbeat(std::uint64_t generation, std::uint64_t connection);
    bool isCurrent(std::uint64_t generation, std::uint64_t connection) const {
        return shouldRun_ && generation_ == generation && connection_ == connection && socketPresent_;
    }
    void closeSocket();
    // Posts `task` to the queue so that it does nothing once the client is gone.
    void toMain(std::function<void()> task);

    std::string baseUrl_;
    OnEvent onEvent_;
    MainQueue& queue_;
    std::unique_ptr<net::WebSocketClient> socket_;
    bool socketPresent_ = false;
    std::optional<MainQueue::TaskId> heartbeatTask_;
    std::optional<MainQueue::TaskId> reconnectTask_;
    std::optional<std::string> token_;
    std::uint64_t generation_ = 0;
    std::uint64_t connection_ = 0;
    bool shouldRun_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumetto
