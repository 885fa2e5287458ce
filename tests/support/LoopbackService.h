// A real HTTP and WebSocket service on 127.0.0.1 for the network clients' tests: a route table of handlers
// (exact paths, or prefixes ending in "*"), scripted answers with delays, dropped connections and replies that
// are not HTTP, and a log of every request and WebSocket frame. Any client's endpoints plug in as routes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumetto::test {

struct LoopbackRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::optional<std::string> header(const std::string& lowerCaseName) const;
};

struct LoopbackReply {
    enum class Action {
        respond,
        drop,     // close the connection without a reply
        notHttp,  // write bytes that are not an HTTP reply, then close
    };
    Action action = Action::respond;
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    double delaySeconds = 0;

    static LoopbackReply json(int status, std::string body = "");
    static LoopbackReply dropConnection();
    static LoopbackReply notHttpReply();
    LoopbackReply after(double seconds) const;
};

struct LoopbackFrame {
    std::size_t connection;  // 0 for the first WebSocket the service accepted, then 1, ...
    std::string data;
    bool binary = false;
};

class LoopbackService {
public:
    using Handler = std::function<LoopbackReply(const LoopbackRequest&)>;

    // Listens on 127.0.0.1 at `port` (0: any free port).
    explicit LoopbackService(std::uint16_t port = 0);
    ~LoopbackService();
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;

    // A later route for the same method and pattern replaces the earlier one; unrouted requests get 404.
    void route(const std::string& method, const std::string& pattern, Handler handler);
    // Answers in turn; the last one repeats.
    void script(const std::string& method, const std::string& pattern, std::vector<LoopbackReply> replies);

    std::vector<LoopbackRequest> requests() const;
    std::vector<LoopbackRequest> requestsTo(const std::string& method, const std::string& path) const;
    void clearLog();

    // WebSocket upgrades to `path` are accepted (or refused with 403 when `accept` is false).
    void webSocketRoute(const std::string& path, bool accept = true);
    std::vector<LoopbackFrame> frames() const;
    std::size_t acceptedWebSocketCount() const;
    std::size_t openWebSocketCount() const;
    // Close codes that clients sent, in the order the closes arrived.
    std::vector<std::uint16_t> closeCodes() const;
    void sendToAll(std::string data, bool binary = false);
    // Cuts every open WebSocket without a close frame.
    void dropWebSockets();

    // Polls `condition` (real time) until it holds or the time is up.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

}  // namespace lumetto::test
