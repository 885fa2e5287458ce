// The secure WebSocket client against a TLS server on 127.0.0.1 with a certificate of its own: the client trusts
// what OpenSSL's default verify paths name (SSL_CERT_FILE here), checks the peer's address or name, and carries
// text and its close over TLS.
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net/WebSocket.h"
#include "support/LoopbackService.h"
#include "support/LoopbackTlsWebSocket.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace lumetto::net {
namespace {

using test::LoopbackService;
using test::LoopbackTlsWebSocket;

// What the client's handlers saw; they run on its worker thread.
class Seen {
public:
    WebSocketClient::Handlers handlers() {
        return {[this] {
                    std::lock_guard lock(mutex_);
                    opened_ = true;
                },
                [this](WebSocketMessage message) {
                    std::lock_guard lock(mutex_);
                    texts_.push_back(std::move(message.data));
                },
                [this](std::string why) {
                    std::lock_guard lock(mutex_);
                    failure_ = std::move(why);
                }};
    }
    bool opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    std::optional<std::string> failure() const {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    mutable std::mutex mutex_;
    bool opened_ = false;
    std::vector<std::string> texts_;
    std::optional<std::string> failure_;
};

bool resolvesToLoopback(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return false;
    bool loopback = false;
    for (addrinfo* entry = found; entry; entry = entry->ai_next)
        loopback |= reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    ::freeaddrinfo(found);
    return loopback;
}

// Another name this machine gives 127.0.0.1, one the test certificates do not carry.
std::optional<std::string> otherLoopbackName() {
    std::ifstream hosts("/etc/hosts");
    for (std::string line; std::getline(hosts, line);) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string address;
        if (!(fields >> address) || address != "127.0.0.1") continue;
        for (std::string name; fields >> name;)
            if (name != "localhost" && resolvesToLoopback(name)) return name;
    }
    return std::nullopt;
}

std::string urlOf(const LoopbackTlsWebSocket& server, const std::string& host, const std::string& target = "/") {
    return "wss://" + host + ":" + std::to_string(server.port()) + target;
}

// The client's trust comes from this file alone; it is read when the client makes its TLS context, at its
// first secure open.
class TrustOnly {
public:
    explicit TrustOnly(const LoopbackTlsWebSocket& server) : env_("SSL_CERT_FILE", written(server)) {}

private:
    std::string written(const LoopbackTlsWebSocket& server) const {
        auto file = folder_.path() / "trusted.pem";
        server.writeCertificate(file);
        return file.string();
    }

    TempDir folder_;
    ScopedEnv env_;
};

TEST(SecureWebSocket, ATrustedServerCarriesTextBothWaysAndHearsTheClose) {
    std::vector<std::string> hosts = {"127.0.0.1"};
    if (resolvesToLoopback("localhost")) hosts.push_back("localhost");
    // Larger than one TLS record, so it crosses the stream in pieces both ways.
    const std::vector<std::string> sent = {"first", "second \xC3\xBC", std::string(40000, 'x')};
    for (const auto& host : hosts) {
        SCOPED_TRACE(host);
        LoopbackTlsWebSocket server;
        TrustOnly trust(server);
        Seen seen;
        {
            WebSocketClient client;
            client.open(urlOf(server, host, "/live?room=7"), {}, WebSocketClient::Options{}, seen.handlers());
            ASSERT_TRUE(LoopbackService::waitFor([&] { return seen.opened() || seen.failure(); }));
            ASSERT_TRUE(seen.opened()) << seen.failure().value_or("");
            for (const auto& text : sent) client.sendText(text);
            ASSERT_TRUE(LoopbackService::waitFor([&] { return seen.texts().size() == sent.size(); }));
            EXPECT_EQ(seen.texts(), sent);
            client.close(1000);
            EXPECT_TRUE(LoopbackService::waitFor([&] { return !server.closeCodes().empty(); }));
        }
        EXPECT_EQ(server.closeCodes(), std::vector<std::uint16_t>{1000});
        EXPECT_EQ(server.receivedTexts(), sent);
        ASSERT_EQ(server.upgrades().size(), 1u);
        EXPECT_EQ(server.upgrades()[0].target, "/live?room=7");
        // A host name is sent as the server name; an address literal is not.
        EXPECT_EQ(server.upgrades()[0].serverName, host == "localhost" ? host : "");
        EXPECT_EQ(seen.failure(), std::nullopt);
    }
}

TEST(SecureWebSocket, AServerThatCannotProveItIsTheHostIsRefused) {
    LoopbackTlsWebSocket server;
    LoopbackTlsWebSocket stranger;
    LoopbackTlsWebSocket nameOnly("DNS:localhost");
    struct Case {
        const char* what;
        const LoopbackTlsWebSocket& trusted;
        const LoopbackTlsWebSocket& target;
        std::string host;
    };
    std::vector<Case> cases = {
        {"a certificate that is not trusted", stranger, server, "127.0.0.1"},
        {"an address the certificate does not carry", nameOnly, nameOnly, "127.0.0.1"},
    };
    // Only where the machine has another name for 127.0.0.1.
    if (auto name = otherLoopbackName()) cases.push_back({"a name the certificate does not carry", server, server, *name});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + c.host + ")");
        TrustOnly trust(c.trusted);
        Seen seen;
        {
            WebSocketClient client;
            client.open(urlOf(c.target, c.host), {}, WebSocketClient::Options{}, seen.handlers());
            ASSERT_TRUE(LoopbackService::waitFor([&] { return seen.failure().has_value(); }));
        }
        const std::string why = seen.failure().value_or("");
        EXPECT_EQ(why.rfind("TLS: ", 0), 0u) << why;
        EXPECT_NE(why.find("certificate verify failed"), std::string::npos) << why;
        EXPECT_FALSE(seen.opened());
        EXPECT_TRUE(c.target.upgrades().empty());
    }
}

}  // namespace
}  // namespace lumetto::net
