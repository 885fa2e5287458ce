/*
 * Keeps a WebSocket to the live leaderboard feed, passes its events to the callback, sends a
 * regular activity message and reconnects after failures with growing waits. The socket's handlers
 * only post tasks to the main queue, where the client's state is read and changed. Each start and
 * stop raises generation_, and each opening raises connection_; tasks carry the numbers they were
 * made with, so that late ones from an earlier run or socket drop out.
 */
#include "leaderboard/LeaderboardLiveClient.h"

#include <algorithm>
#include <cmath>

#include "games/arcade/ArcadeJson.h"
#include "platform/net/ServiceBaseUrl.h"
#include "platform/net/ServiceError.h"
#include "platform/net/Url.h"
#include "platform/net/WebSocket.h"

namespace lumetto {

LeaderboardLiveClient::LeaderboardLiveClient(std::optional<std::string> baseUrl, OnEvent onEvent, MainQueue& queue)
    : baseUrl_(baseUrl ? *baseUrl : std::string(net::builtInServiceBaseUrl)),
      onEvent_(std::move(onEvent)),
      queue_(queue),
      socket_(std::make_unique<net::WebSocketClient>()) {}

LeaderboardLiveClient::~LeaderboardLiveClient() {
    stop();
    // Tasks already posted find the weak pointer expired and do nothing. This comes after stop,
    // which cancels the timers, as those hold a plain pointer to the client.
    alive_.reset();
    // Joins the socket's thread after its close frame went out, so no handler posts after this.
    socket_.reset();
}

std::optional<std::string> LeaderboardLiveClient::feedUrl(const std::string& baseUrl) {
    auto url = net::Url::parse(baseUrl);
    if (!url) return std::nullopt;
    auto feed = url->appendingPath({"api", "leaderboards", "live"});
    const bool secure = feed.scheme == "https";
    // The port stays what it was, even when it was the old scheme's default.
    const std::string port = ":" + std::to_string(feed.port);
    // An IPv6 address contains colons itself, so without brackets its end could not be told from
    // the port.
    const std::string host = feed.host.find(':') != std::string::npos ? "[" + feed.host + "]" : feed.host;
    return std::string(secure ? "wss" : "ws") + "://" + host + port + feed.target();
}

// Attempts 0, 1, 2, 3 and 4 wait 1, 2, 4, 8 and 16 seconds; from 5 on, 32 is cut to 30. A negative
// attempt counts as 0.
double LeaderboardLiveClient::reconnectDelay(int attempt) {
    return std::min(std::pow(2.0, std::min(std::max(attempt, 0), 5)), 30.0);
}

// Gives nullopt for malformed JSON or a field of the wrong kind, so one bad message is skipped and
// the connection stays up. The two optional fields may be absent or null, which both leave them
// unset.
std::optional<LeaderboardLiveEvent> LeaderboardLiveClient::readEvent(const net::WebSocketMessage& message) {
    try {
        const auto document = nlohmann::json::parse(message.data);
        if (!document.is_object()) return std::nullopt;
        LeaderboardLiveEvent event;
        event.type = arcadejson::stringValue(arcadejson::require(document, "type"), "type");
        if (auto it = document.find("activePlayerCount"); it != document.end() && !it->is_null())
            event.activePlayerCount = arcadejson::int64Value(*it, "activePlayerCount");
        if (auto it = document.find("gameIds"); it != document.end() && !it->is_null()) {
            if (!it->is_array()) return std::nullopt;
            std::vector<std::string> ids;
            for (const auto& id : *it) ids.push_back(arcadejson::stringValue(id, "gameIds"));
            event.gameIds = std::move(ids);
        }
        return event;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The check and the task run in one go on the queue, so the client must also be destroyed on the
// queue's thread; elsewhere it could vanish between the two.
void LeaderboardLiveClient::toMain(std::function<void()> task) {
    queue_.post([weak = std::weak_ptr<bool>(alive_), task = std::move(task)] {
        if (weak.lock()) task();
    });
}

void LeaderboardLiveClient::start(const std::string& token) {
    // During a reconnect wait no socket is present, so a start with the same token ends the wait
    // and connects at once, counting from attempt 0.
    if (shouldRun_ && token_ == token && socketPresent_) return;
    // Must come before the assignments below, as it clears shouldRun_.
    stop();
    shouldRun_ = true;
    token_ = token;
    ++generation_;
    connect(generation_, 0);
}

void LeaderboardLiveClient::stop() {
    shouldRun_ = false;
    // Makes tasks of the ended run stale, including those already in the queue that cannot be
    // cancelled here.
    ++generation_;
    if (reconnectTask_) queue_.cancel(*reconnectTask_);
    reconnectTask_.reset();
    closeSocket();
}

void LeaderboardLiveClient::closeSocket() {
    if (heartbeatTask_) queue_.cancel(*heartbeatTask_);
    heartbeatTask_.reset();
    if (!socketPresent_) return;
    socket_->close(goingAway);
    socketPresent_ = false;
}

void LeaderboardLiveClient::connect(std::uint64_t generation, int attempt) {
    if (!shouldRun_ || generation_ != generation || !token_) return;
    auto url = feedUrl(baseUrl_);
    // Without a usable address, or with a token whose line breaks would add headers of their own, the client
    // stays running with no socket; the next start tries again.
    if (!url || net::refuseUnsafeToken(*token_)) return;
    // Reconnects keep the generation, so this number is what tells a late message of the previous
    // socket from one of the new.
    const std::uint64_t connection = ++connection_;
    // Set before the socket is open, so that a repeated start with the same token leaves a
    // connection in progress alone.
    socketPresent_ = true;
    net::WebSocketClient::Handlers handlers;
    // Only values are captured for the later check; the client's state is not touched until the
    // task runs on the queue.
    handlers.onOpen = [this, generation, connection] {
        toMain([this, generation, connection] {
            if (!isCurrent(generation, connection)) return;
            socket_->sendText(activityMessage);
            // The feed's waits go on through a sleep, so the first heartbeat after a wake is not an hour late.
            heartbeatTask_ = queue_.postAfterCountingSleep(
                heartbeatSeconds, [this, generation, connection] { heartbeat(generation, connection); });
        });
    };
    handlers.onMessage = [this, generation, connection](net::WebSocketMessage message) {
        toMain([this, generation, connection, message = std::move(message)] {
            if (!isCurrent(generation, connection)) return;
            if (auto event = readEvent(message); event && onEvent_) onEvent_(*event);
        });
    };
    handlers.onFailure = [this, generation, connection, attempt](std::string) {
        toMain([this, generation, connection, attempt] {
            if (isCurrent(generation, connection)) scheduleReconnect(generation, attempt);
        });
    };
    net::WebSocketClient::Options options;
    options.connectTimeoutSeconds = 60;
    socket_->open(*url, {{"Authorization", "Bearer " + *token_}}, options, std::move(handlers));
}

void LeaderboardLiveClient::heartbeat(std::uint64_t generation, std::uint64_t connection) {
    // This task is running and no longer pending, so its handle is cleared before any return, and
    // closeSocket has nothing outdated to cancel.
    heartbeatTask_.reset();
    if (!isCurrent(generation, connection)) return;
    // A failed send comes back through the connection's failure handler.
    socket_->sendText(activityMessage);
    // Each heartbeat schedules the next, so the chain ends by itself once the connection is no
    // longer current.
    heartbeatTask_ = queue_.postAfterCountingSleep(
        heartbeatSeconds, [this, generation, connection] { heartbeat(generation, connection); });
}

void LeaderboardLiveClient::scheduleReconnect(std::uint64_t generation, int attempt) {
    // A pending reconnect blocks another, so several failure reports lead to a single new
    // connection.
    if (!shouldRun_ || generation_ != generation || reconnectTask_) return;
    closeSocket();
    // A failure of attempt 0 waits 1 second and opens attempt 1, whose failure waits 2.
    reconnectTask_ = queue_.postAfterCountingSleep(reconnectDelay(attempt), [this, generation, attempt] {
        // Cleared before connecting, since the guard above would otherwise ignore the next
        // failure.
        reconnectTask_.reset();
        if (!shouldRun_ || generation_ != generation) return;
        connect(generation, attempt + 1);
    });
}

}  // namespace lumetto
