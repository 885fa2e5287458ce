// A signed release on the loopback service for the updater's tests: a fresh Ed25519 key, the feed document at
// "/updates/feed.json" and the program at "/updates/lumetto", each answer changeable per test.
#pragma once

#include <memory>
#include <string>

#include "support/LoopbackService.h"

namespace lumetto::test {

class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;
    // Standard base64 of the 32 raw public key bytes.
    std::string publicKeyBase64() const;
    // Standard base64 of the 64-byte signature of `message`.
    std::string sign(const std::string& message) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct TestRelease {
    std::string version = "0.2.0";
    std::string payload = "#!/bin/sh\necho 0.2.0\n";
    // Left empty, they are computed from the payload with the key.
    std::string sha256;
    std::string signature;
};

inline constexpr const char* updateFeedPath = "/updates/feed.json";
inline constexpr const char* updatePayloadPath = "/updates/lumetto";

// Routes the feed and the payload of `release` on `server`; a later call replaces them.
void routeRelease(LoopbackService& server, const SigningKey& key, TestRelease release);
std::string feedUrl(const LoopbackService& server);

}  // namespace lumetto::test
