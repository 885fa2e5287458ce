// All socket work runs as completion handlers on one io_context thread; the tables and logs are shared with the
// test thread under one mutex.
#include "support/LoopbackService.h"

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace lumetto::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

// Matches exactly, so callers pass the name as toLogged() stores it: "Content-Type" is kept as
// "content-type". A missing header gives nullopt, one sent without a value gives an empty string.
std::optional<std::string> LoopbackRequest::header(const std::string& lowerCaseName) const {
    auto it = headers.find(lowerCaseName);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

LoopbackReply LoopbackReply::json(int status, std::string body) {
    LoopbackReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

LoopbackReply LoopbackReply::dropConnection() {
    LoopbackReply reply;
    reply.action = Action::drop;
    return reply;
}

LoopbackReply LoopbackReply::notHttpReply() {
    LoopbackReply reply;
    reply.action = Action::notHttp;
    return reply;
}

// Works on a copy, so the reply it is called on keeps its own delay. A second call replaces the
// delay and does not add to it.
LoopbackReply LoopbackReply::after(double seconds) const {
    LoopbackReply copy = *this;
    copy.delaySeconds = seconds;
    return copy;
}

namespace {

struct Route {
    std::string method;
    std::string pattern;
    LoopbackService::Handler handler;

    // The star is left out of the comparison: "/items*" compares the first 6 characters, so
    // "/items/7" matches and "/item" does not. A lone "*" compares nothing and matches every path.
    bool matches(const std::string& m, const std::string& path) const {
        if (m != method) return false;
        if (!pattern.empty() && pattern.back() == '*')
            return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
        return path == pattern;
    }
};

// Declared ahead because Impl keeps a set of these sessions, while the class body needs a complete
// Impl.
class WebSocketSession;

}  // namespace

// One thread runs io, so handlers never overlap and the sessions' own fields need no lock. The
// mutex guards the members from routes to open, which test threads reach too.
struct LoopbackService::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;

    mutable std::mutex mutex;
    std::vector<Route> routes;
    std::vector<LoopbackRequest> log;
    std::map<std::string, bool> webSocketPaths;
    std::vector<LoopbackFrame> frames;
    std::vector<std::uint16_t> closeCodes;
    // Counts granted upgrades and supplies the connection indexes; unlike open, it does not fall
    // when a socket closes.
    std::size_t accepted = 0;
    std::size_t open = 0;
    // Touched on the io thread only.
    std::set<std::shared_ptr<WebSocketSession>> sessions;

    void accept();
    // Searches from the newest route back, so when two patterns match, the one registered last
    // wins. The handler is copied out and called after the lock is released: the mutex is not
    // recursive, and a handler that reads the log or adds a route would otherwise deadlock.
    std::optional<LoopbackReply> replyFor(const LoopbackRequest& request) {
        Handler handler;
        {
            std::lock_guard lock(mutex);
            for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
                if (it->matches(request.method, request.path)) {
                    handler = it->handler;
                    break;
                }
            }
        }
        if (!handler) return std::nullopt;
        return handler(request);
    }
};

namespace {

LoopbackRequest toLogged(const http::request<http::string_body>& message) {
    LoopbackRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    // "/a?x=1" gives path "/a" and query "x=1". Without a question mark the position is npos, and
    // substr then takes the whole target as the path.
    auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.query = request.target.substr(question + 1);
    for (const auto& field : message) {
        std::string name(field.name_string());
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        // A header sent twice keeps only its last value.
        request.headers[name] = std::string(field.value());
    }
    request.body = message.body();
    return request;
}

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(LoopbackService::Impl& service, tcp::socket socket, std::size_t index)
        : service_(service), ws_(std::move(socket)), index_(index) {}

    // Joins the set before the handshake ends, so sendToAll() can already reach this session; such
    // frames wait in outbox_ until the accept handler sets isOpen_ and calls writeNext().
    void run(http::request<http::string_body> request) {
        auto self = shared_from_this();
        service_.sessions.insert(self);
        ws_.async_accept(request, [self](error_code ec) {
            if (ec) return self->end();
            {
                std::lock_guard lock(self->service_.mutex);
                ++self->service_.open;
            }
            self->isOpen_ = true;
            self->read();
            self->writeNext();
        });
    }

    void send(std::string data, bool binary) {
        outbox_.push_back(LoopbackFrame{0, std::move(data), binary});
        writeNext();
    }

    // Closing the TCP socket beneath the WebSocket layer makes the pending read fail with an error
    // other than closed, so end() runs and no close code is logged.
    void drop() {
        error_code ignored;
        ws_.next_layer().close(ignored);
    }

private:
    void read() {
        auto self = shared_from_this();
        ws_.async_read(inbox_, [self](error_code ec, std::size_t) {
            if (ec) {
                if (ec == websocket::error::closed) {
                    std::lock_guard lock(self->service_.mutex);
                    self->service_.closeCodes.push_back(static_cast<std::uint16_t>(self->ws_.reason().code));
                }
                return self->end();
            }
            {
                std::lock_guard lock(self->service_.mutex);
                self->service_.frames.push_back(
                    {self->index_, beast::buffers_to_string(self->inbox_.data()), !self->ws_.got_text()});
            }
            // Without this, the next message would be appended to the bytes of this one.
            self->inbox_.consume(self->inbox_.size());
            self->read();
        });
    }

    // The stream allows one outstanding write, so writing_ holds back further sends and each
    // successful completion starts the next. The front frame stays in outbox_ until then, because
    // the write uses its memory; appending to a deque does not move the elements already there.
    void writeNext() {
        if (writing_ || outbox_.empty() || !isOpen_) return;
        writing_ = true;
        ws_.binary(outbox_.front().binary);
        auto self = shared_from_this();
        ws_.async_write(asio::buffer(outbox_.front().data), [self](error_code ec, std::size_t) {
            self->writing_ = false;
            self->outbox_.pop_front();
            if (!ec) self->writeNext();
        });
    }

    // A session whose handshake failed was never counted, so isOpen_ decides whether the counter
    // goes down. Leaving the set gives up the service's own reference to the session.
    void end() {
        if (isOpen_) {
            isOpen_ = false;
            std::lock_guard lock(service_.mutex);
            --service_.open;
        }
        service_.sessions.erase(shared_from_this());
    }

    LoopbackService::Impl& service_;
    websocket::stream<tcp::socket> ws_;
    std::size_t index_;
    beast::flat_buffer inbox_;
    std::deque<LoopbackFrame> outbox_;
    bool isOpen_ = false;
    bool writing_ = false;
};

// Kept alive only by the shared pointers in its pending handlers: when a handler finishes without
// starting another operation, the session and its socket go away.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(LoopbackService::Impl& service, tcp::socket socket)
        : service_(service), socket_(std::move(socket)), timer_(socket_.get_executor()) {}

    void read() {
        // Each read needs an empty message, or fields of the previous request would remain.
        // buffer_ is kept, since it may already hold the start of the next request on this
        // connection.
        request_ = {};
        auto self = shared_from_this();
        http::async_read(socket_, buffer_, request_, [self](error_code ec, std::size_t) {
            if (ec) return self->close();
            self->handle();
        });
    }

private:
    void handle() {
        LoopbackRequest logged = toLogged(request_);
        {
            std::lock_guard lock(service_.mutex);
            // Logged before any reply goes out, so a client that has its answer can count on
            // finding the request here, refused and unrouted ones included.
            service_.log.push_back(logged);
        }
        if (websocket::is_upgrade(request_)) {
            // Three outcomes: no entry for the path answers 404, false answers 403, true hands the
            // connection over.
            std::optional<bool> accept;
            std::size_t index = 0;
            {
                std::lock_guard lock(service_.mutex);
                auto it = service_.webSocketPaths.find(logged.path);
                if (it != service_.webSocketPaths.end()) accept = it->second;
                if (accept && *accept) index = service_.accepted++;
            }
            if (accept && *accept) {
                // The socket moves into the new session, so this one must not use it again; it
                // returns without starting another operation.
                auto session = std::make_shared<WebSocketSession>(service_, std::move(socket_), index);
                session->run(std::move(request_));
                return;
            }
            return respond(LoopbackReply::json(accept ? 403 : 404));
        }
        auto reply = service_.replyFor(logged);
        if (!reply) reply = LoopbackReply::json(404);
        if (reply->delaySeconds <= 0) return respond(*reply);
        // A timer, unlike a sleep, leaves the single io thread free for other connections. 0.25
        // seconds becomes 250 ms. The handler takes a copy of the reply, because the local one is
        // gone when it fires.
        timer_.expires_after(std::chrono::milliseconds(static_cast<long>(reply->delaySeconds * 1000)));
        auto self = shared_from_this();
        timer_.async_wait([self, reply = *reply](error_code) { self->respond(reply); });
    }

    void respond(const LoopbackReply& reply) {
        auto self = shared_from_this();
        switch (reply.action) {
            case LoopbackReply::Action::drop:
                return close();
            case LoopbackReply::Action::notHttp: {
                // The buffer only points at the text, so the handler shares ownership of the
                // string until the write is done.
                auto bytes = std::make_shared<std::string>("this is not an HTTP reply\r\n\r\n");
                asio::async_write(socket_, asio::buffer(*bytes),
                                  [self, bytes](error_code, std::size_t) { self->close(); });
                return;
            }
            case LoopbackReply::Action::respond:
                break;
        }
        auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status),
                                                                            request_.version());
        for (const auto& [name, value] : reply.headers) response->set(name, value);
        response->body() = reply.body;
        // Follows the client's choice: a persistent connection goes back to read() after the
        // write, any other is closed.
        response->keep_alive(request_.keep_alive());
        // Must come after the body is set, since it derives the length header from it.
        response->prepare_payload();
        http::async_write(socket_, *response, [self, response](error_code ec, std::size_t) {
            if (ec || !response->keep_alive()) return self->close();
            self->read();
        });
    }

    // Errors are ignored because the client may already be gone, which makes the shutdown fail.
    void close() {
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    LoopbackService::Impl& service_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
};

}  // namespace

// Each completion queues the next accept; an error ends the chain.
void LoopbackService::Impl::accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (ec) return;
        std::make_shared<HttpSession>(*this, std::move(socket))->read();
        accept();
    });
}

// Setup errors throw here, before the thread exists. The port is read back after bind, because 0
// is replaced by a number the system picks. The first accept must be queued before run() starts,
// as run() returns at once when it has no work.
LoopbackService::LoopbackService(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// stop() makes run() return without waiting for connections or timers. The join must come before
// Impl is destroyed, because handlers use its fields.
LoopbackService::~LoopbackService() {
    impl_->io.stop();
    impl_->thread.join();
}

std::string LoopbackService::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Registering again also makes the route the newest for replyFor(): after "/items*", "/items/7"
// and "/items*" again, the wildcard answers for "/items/7".
void LoopbackService::route(const std::string& method, const std::string& pattern, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    std::erase_if(impl_->routes, [&](const Route& r) { return r.method == method && r.pattern == pattern; });
    impl_->routes.push_back({method, pattern, std::move(handler)});
}

void LoopbackService::script(const std::string& method, const std::string& pattern,
                             std::vector<LoopbackReply> replies) {
    // replyFor() copies the handler for each request, so the queue sits behind a shared pointer
    // and all copies drain the same one. Replies 500 and 200 come out as 500, 200, 200; an empty
    // list answers 404.
    auto queue = std::make_shared<std::deque<LoopbackReply>>(replies.begin(), replies.end());
    auto mutex = std::make_shared<std::mutex>();
    route(method, pattern, [queue, mutex](const LoopbackRequest&) {
        std::lock_guard lock(*mutex);
        if (queue->empty()) return LoopbackReply::json(404);
        LoopbackReply next = queue->front();
        if (queue->size() > 1) queue->pop_front();
        return next;
    });
}

std::vector<LoopbackRequest> LoopbackService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<LoopbackRequest> LoopbackService::requestsTo(const std::string& method, const std::string& path) const {
    std::vector<LoopbackRequest> out;
    for (auto& request : requests())
        if (request.method == method && request.path == path) out.push_back(request);
    return out;
}

// The accepted and open counters stay, so later connections continue the numbering and do not
// start at 0 again.
void LoopbackService::clearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
    impl_->frames.clear();
    impl_->closeCodes.clear();
}

// Looked up by exact path, without star patterns and apart from the HTTP routes; a second call for
// a path replaces its setting.
void LoopbackService::webSocketRoute(const std::string& path, bool accept) {
    std::lock_guard lock(impl_->mutex);
    impl_->webSocketPaths[path] = accept;
}

std::vector<LoopbackFrame> LoopbackService::frames() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->frames;
}

std::size_t LoopbackService::acceptedWebSocketCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

// Changes on the io thread after the handshake or the failed read, so a test polls it with
// waitFor() after connecting or dropping.
std::size_t LoopbackService::openWebSocketCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->open;
}

std::vector<std::uint16_t> LoopbackService::closeCodes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->closeCodes;
}

// Returns before anything is sent: the session set belongs to the io thread, so the loop is posted
// there.
void LoopbackService::sendToAll(std::string data, bool binary) {
    asio::post(impl_->io, [impl = impl_.get(), data = std::move(data), binary] {
        for (const auto& session : impl->sessions) session->send(data, binary);
    });
}

void LoopbackService::dropWebSockets() {
    asio::post(impl_->io, [impl = impl_.get()] {
        // drop() only closes the socket. The session leaves the set later, when its read fails, so
        // the set does not change during this loop.
        for (const auto& session : impl->sessions) session->drop();
    });
}

// The condition is tested before the clock, so it runs at least once even with a zero timeout.
bool LoopbackService::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace lumetto::test
