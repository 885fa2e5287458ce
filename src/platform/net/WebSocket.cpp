// The only file that compiles Boost.Beast's WebSocket and TLS code for the program (it is slow to build).
// All socket work runs as completion handlers on one private io_context, on the client's own thread; that is
// what gives every step a time-out and lets a heartbeat go out while a read waits.
#include "platform/net/WebSocket.h"

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <future>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "platform/net/TlsLibrary.h"
#include "platform/net/Url.h"

namespace lumetto::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

namespace {

// What the client needs of a connection, whatever its stream type, so that plain and TLS sessions
// fit in the same pointer. The calls belong on the io thread, since a session's state has no lock.
class SessionBase {
public:
    virtual ~SessionBase() = default;
    virtual void start() = 0;
    virtual void send(std::string text) = 0;
    // Closes with the code, then calls `done`; the handlers stay silent.
    virtual void close(std::uint16_t code, std::function<void()> done) = 0;
};

// One connection from name lookup to close: start, connectTo, secure and upgrade follow one
// another, then reads and writes run side by side. Pending handlers hold a shared_ptr to the
// session, so it can outlive the client's own pointer until the last of them is gone. finished_ is
// set by close or fail, is not reset, and silences what completes later.
template <class Stream>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(asio::io_context& io, std::unique_ptr<Stream> stream, Url url,
            std::vector<std::pair<std::string, std::string>> headers, WebSocketClient::Options options,
            WebSocketClient::Handlers handlers)
        : resolver_(io),
          deadline_(io),
          ws_(std::move(stream)),
          url_(std::move(url)),
          headers_(std::move(headers)),
          options_(options),
          handlers_(std::move(handlers)) {}

    void start() override {
        auto self = this->shared_from_this();
        // One timer covers lookup, connect, TLS and upgrade together; the default 60 seconds
        // become 60,000 ms. The flags are checked besides ec because a wait that has already
        // expired can no longer be cancelled.
        deadline_.expires_after(std::chrono::milliseconds(static_cast<long>(options_.connectTimeoutSeconds * 1000)));
        deadline_.async_wait([self](error_code ec) {
            if (ec || self->isOpen_ || self->finished_) return;
            self->fail("connection timed out");
        });
        resolver_.async_resolve(url_.host, std::to_string(url_.port),
                                [self](error_code ec, tcp::resolver::results_type results) {
                                    if (ec) return self->fail("resolve: " + ec.message());
                                    self->connectTo(results);
                                });
    }

    void send(std::string text) override {
        if (finished_) return;
        // Texts sent before the connection opens wait here, and the end of the upgrade starts
        // writing them.
        outbox_.push_back(std::move(text));
        if (isOpen_) writeNext();
    }

    void close(std::uint16_t code, std::function<void()> done) override {
        if (finished_) {
            if (done) done();
            return;
        }
        finished_ = true;
        resolver_.cancel();
        // Before the upgrade is done there is no WebSocket to close, so the socket is dropped, the
        // code goes unused and `done` runs before close returns.
        if (!isOpen_) {
            shutdownSocket();
            if (done) done();
            return;
        }
        closeCode_ = code;
        closeDone_ = std::move(done);
        // Beast allows no close while a write is under way; the write's end starts it.
        if (!isWriting_) beginClose();
    }

private:
    void connectTo(const tcp::resolver::results_type& results) {
        auto self = this->shared_from_this();
        beast::get_lowest_layer(*ws_).async_connect(results, [self](error_code ec, const tcp::endpoint&) {
            if (ec) return self->fail("connect: " + ec.message());
            self->secure();
        });
    }

    void secure() {
        if constexpr (std::is_same_v<Stream, websocket::stream<beast::ssl_stream<beast::tcp_stream>>>) {
            auto& tls = ws_->next_layer();
            // The server name is for host names only: an address literal is never sent as one.
            error_code notAnAddress;
            asio::ip::make_address(url_.host, notAnAddress);
            if (notAnAddress && !SSL_set_tlsext_host_name(tls.native_handle(), url_.host.c_str()))
                return fail("cannot set the TLS host name");
            tls.set_verify_mode(asio::ssl::verify_peer);
            // A certificate that chains to a trusted root is not enough: it must also match this
            // host. Both settings have to be in place before the handshake starts.
            tls.set_verify_callback(asio::ssl::host_name_verification(url_.host));
            auto self = this->shared_from_this();
            tls.async_handshake(asio::ssl::stream_base::client, [self](error_code ec) {
                if (ec) return self->fail("TLS: " + ec.message());
                self->upgrade();
            });
        } else {
            upgrade();
        }
    }

    void upgrade() {
        // The WebSocket stream has timers of its own, and Beast wants the one in the TCP layer off
        // while they are in use.
        beast::get_lowest_layer(*ws_).expires_never();
        ws_->read_message_max(options_.maxMessageBytes);
        websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
        timeouts.handshake_timeout =
            std::chrono::milliseconds(static_cast<long>(options_.connectTimeoutSeconds * 1000));
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_->set_option(timeouts);
        ws_->set_option(websocket::stream_base::decorator([headers = headers_](websocket::request_type& request) {
            for (const auto& [name, value] : headers) request.set(name, value);
        }));
        auto self = this->shared_from_this();
        ws_->async_handshake(url_.hostHeader(), url_.target(), [self](error_code ec) {
            if (ec) return self->fail("handshake: " + ec.message());
            if (self->finished_) return;
            // isOpen_ comes first, so that the deadline's handler and send see the open state.
            // onOpen runs before the first read starts and so precedes any onMessage; texts queued
            // earlier go out after both.
            self->isOpen_ = true;
            self->deadline_.cancel();
            if (self->handlers_.onOpen) self->handlers_.onOpen();
            self->readNext();
            self->writeNext();
        });
    }

    void beginClose() {
        auto self = this->shared_from_this();
        // A peer that never answers the close must not hold the program up.
        deadline_.expires_after(std::chrono::seconds(2));
        deadline_.async_wait([self](error_code ec) {
            if (!ec) self->shutdownSocket();
        });
        // The result is ignored, since the socket goes either way. If the timer fires first,
        // closing the socket makes async_close complete with an error, so `done` is still called.
        ws_->async_close(websocket::close_reason(closeCode_), [self](error_code) {
            self->deadline_.cancel();
            self->shutdownSocket();
            if (auto done = std::move(self->closeDone_)) done();
        });
    }

    void readNext() {
        auto self = this->shared_from_this();
        ws_->async_read(inbox_, [self](error_code ec, std::size_t) {
            if (ec) return self->fail("receive: " + ec.message());
            if (self->finished_) return;
            WebSocketMessage message{beast::buffers_to_string(self->inbox_.data()), !self->ws_->got_text()};
            // async_read appends to the buffer, so without this the next message would start with
            // the bytes of this one.
            self->inbox_.consume(self->inbox_.size());
            if (self->handlers_.onMessage) self->handlers_.onMessage(std::move(message));
            self->readNext();
        });
    }

    void writeNext() {
        if (isWriting_ || outbox_.empty() || finished_) return;
        isWriting_ = true;
        ws_->text(true);
        auto self = this->shared_from_this();
        // The buffer points into the front string, which must stay put until the write completes:
        // push_back on a deque moves no element, and pop_front waits for the completion.
        ws_->async_write(asio::buffer(outbox_.front()), [self](error_code ec, std::size_t) {
            self->isWriting_ = false;
            // closeCode_ tells a requested close from a failure, which leaves it at 0. Texts still
            // queued at this point are not sent.
            if (self->finished_ && self->isOpen_ && self->closeCode_) return self->beginClose();
            if (ec) return self->fail("send: " + ec.message());
            self->outbox_.pop_front();
            self->writeNext();
        });
    }

    void fail(const std::string& why) {
        if (finished_) return;
        // Set before anything is cancelled: the pending operations then complete with errors and
        // come back to fail, which returns at once, so onFailure runs at most once.
        finished_ = true;
        deadline_.cancel();
        resolver_.cancel();
        shutdownSocket();
        if (handlers_.onFailure) handlers_.onFailure(why);
    }

    void shutdownSocket() {
        error_code ignored;
        beast::get_lowest_layer(*ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(*ws_).close();
    }

    tcp::resolver resolver_;
    asio::steady_timer deadline_;
    std::unique_ptr<Stream> ws_;
    Url url_;
    std::vector<std::pair<std::string, std::string>> headers_;
    WebSocketClient::Options options_;
    WebSocketClient::Handlers handlers_;
    beast::flat_buffer inbox_;
    std::deque<std::string> outbox_;
    bool isOpen_ = false;
    bool isWriting_ = false;
    bool finished_ = false;
    std::uint16_t closeCode_ = 0;
    std::function<void()> closeDone_;
};

using PlainStream = websocket::stream<beast::tcp_stream>;
using SecureStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace

// The client's state. The public methods post lambdas to io, and a single thread runs them, so
// what they touch needs no lock. The lambdas may hold a bare Impl pointer because the destructor
// joins that thread before Impl goes.
struct WebSocketClient::Impl {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    // Made at the first secure connection, so that a program that never opens one never loads the TLS library.
    std::optional<asio::ssl::context> tls;
    // Touched on the io thread only.
    std::shared_ptr<SessionBase> session;
    std::set<std::shared_ptr<SessionBase>> closing;
    std::function<void()> onIdle;
    std::thread thread;

    // Lets a closing connection finish its close handshake even after the next one has opened.
    void retire(std::shared_ptr<SessionBase> old, std::uint16_t code) {
        // The insert must come before the close, which can call `done` before it returns: the
        // erase would then find nothing and the session would stay in the set. onIdle is cleared
        // as it is called, so it fires once.
        closing.insert(old);
        old->close(code, [this, old] {
            closing.erase(old);
            if (closing.empty() && onIdle) std::exchange(onIdle, nullptr)();
        });
    }

    Impl() {
        // Started in the body, once all members exist. The work guard keeps run from returning
        // while nothing is posted.
        thread = std::thread([this] { io.run(); });
    }

    // On the io thread.
    asio::ssl::context* secureContext() {
        // The check must come before emplace: building the context calls OpenSSL, and a forwarded
        // call without the library aborts.
        if (!tls && lumetto::tls::libraryAvailable()) {
            tls.emplace(asio::ssl::context::tls_client);
            tls->set_default_verify_paths();
            tls->set_verify_mode(asio::ssl::verify_peer);
        }
        return tls ? &*tls : nullptr;
    }
};

WebSocketClient::WebSocketClient() : impl_(std::make_unique<Impl>()) {}

// Must not run inside a handler: handlers run on the io thread, which cannot join itself.
WebSocketClient::~WebSocketClient() {
    auto closed = std::make_shared<std::promise<void>>();
    auto future = closed->get_future();
    asio::post(impl_->io, [impl = impl_.get(), closed] {
        if (impl->session) impl->retire(std::move(impl->session), 1001);
        if (impl->closing.empty()) return closed->set_value();
        impl->onIdle = [closed] { closed->set_value(); };
    });
    // Three seconds leave room for the two that beginClose allows a silent peer. After that, stop
    // abandons whatever is still pending.
    future.wait_for(std::chrono::seconds(3));
    impl_->work.reset();
    impl_->io.stop();
    impl_->thread.join();
}

void WebSocketClient::open(const std::string& text, std::vector<std::pair<std::string, std::string>> headers,
                           Options options, Handlers handlers) {
    asio::post(impl_->io, [impl = impl_.get(), text, headers = std::move(headers), options,
                           handlers = std::move(handlers)]() mutable {
        // The old session goes even if the new URL is then refused, and moving from the pointer
        // leaves it null, so a later sendText is dropped. A refusal is reported through onFailure
        // on the io thread, not by open itself.
        if (impl->session) impl->retire(std::move(impl->session), 1001);
        auto url = Url::parse(text);
        std::string refusal;
        if (!url || (url->scheme != "ws" && url->scheme != "wss")) refusal = "not a ws(s) URL";
        // The access token rides in the upgrade request: without TLS only a loopback peer may see it.
        else if (url->scheme == "ws" && !isLoopbackHost(url->host))
            refusal = "plain ws is only allowed to loopback";
        else if (url->scheme == "wss" && !impl->secureContext())
            refusal = "the TLS library could not be opened";
        if (!refusal.empty()) {
            if (handlers.onFailure) handlers.onFailure(refusal);
            return;
        }
        if (url->scheme == "wss") {
            impl->session =
                std::make_shared<Session<SecureStream>>(impl->io, std::make_unique<SecureStream>(impl->io, *impl->secureContext()),
                                                        *url, std::move(headers), options, std::move(handlers));
        } else {
            impl->session =
                std::make_shared<Session<PlainStream>>(impl->io, std::make_unique<PlainStream>(impl->io), *url,
                                                       std::move(headers), options, std::move(handlers));
        }
        impl->session->start();
    });
}

void WebSocketClient::sendText(std::string text) {
    asio::post(impl_->io, [impl = impl_.get(), text = std::move(text)]() mutable {
        // Called right after open, this finds the new session even while it is still connecting,
        // and the text waits in its outbox.
        if (impl->session) impl->session->send(std::move(text));
    });
}

void WebSocketClient::close(std::uint16_t code) {
    asio::post(impl_->io, [impl = impl_.get(), code] {
        if (impl->session) impl->retire(std::move(impl->session), code);
    });
}

}  // namespace lumetto::net
