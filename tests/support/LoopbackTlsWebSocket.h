// A WebSocket server over TLS on 127.0.0.1 for the secure client's tests. It makes a fresh self-signed
// certificate of its own (a CA, so that a client can take it as its only trust anchor), echoes every text frame
// and records what arrived.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumetto::test {

struct TlsUpgrade {
    std::string serverName;  // the client's SNI, empty when it sent none
    std::string target;
};

class LoopbackTlsWebSocket {
public:
    // The certificate names the server by `subjectAltNames`, in OpenSSL's "IP:...,DNS:..." form.
    explicit LoopbackTlsWebSocket(const std::string& subjectAltNames = "IP:127.0.0.1,DNS:localhost");
    ~LoopbackTlsWebSocket();
    LoopbackTlsWebSocket(const LoopbackTlsWebSocket&) = delete;
    LoopbackTlsWebSocket& operator=(const LoopbackTlsWebSocket&) = delete;

    std::uint16_t port() const { return port_; }
    void writeCertificate(const std::filesystem::path& path) const;

    // WebSocket upgrades that arrived over a finished TLS handshake.
    std::vector<TlsUpgrade> upgrades() const;
    std::vector<std::string> receivedTexts() const;
    // Close codes that clients sent.
    std::vector<std::uint16_t> closeCodes() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

}  // namespace lumetto::test
