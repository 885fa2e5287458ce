// A WebSocket client connection (ws, or wss with the peer's certificate and host name verified), run on its
// own worker thread. Plain ws only reaches loopback hosts. Handlers are called on the worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumetto::net {

struct WebSocketMessage {
    std::string data;
    bool binary = false;
};

class WebSocketClient {
public:
    struct Handlers {
        std::function<void()> onOpen;
        std::function<void(WebSocketMessage)> onMessage;
        // The connection could not be opened or broke (a failed send or receive, a close from the peer);
        // it is gone, and no handler of it runs again.
        std::function<void(std::string)> onFailure;
    };
    struct Options {
        double connectTimeoutSeconds = 60;
        std::size_t maxMessageBytes = 64 * 1024;
    };

    WebSocketClient();
    // Closes the open connection with 1001 (waiting a moment for the close to go out) and ends the thread.
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Connects to a ws:// or wss:// URL with extra request headers; an earlier connection is dropped first.
    void open(const std::string& url, std::vector<std::pair<std::string, std::string>> headers, Options options,
              Handlers handlers);
    // Sends a text frame once the connection is open; a failure reaches `onFailure`.
    void sendText(std::string text);
    // Sends a close frame with the code and lets the connection go; its handlers stay silent from now on.
    void close(std::uint16_t code);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumetto::net
