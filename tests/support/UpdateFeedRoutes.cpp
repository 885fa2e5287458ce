/*
 * Makes a throwaway Ed25519 key pair and publishes a release signed with it as two GET routes, one
 * for the JSON feed and one for the payload it points to. A test gives the public key to the
 * updater and calls routeRelease with the same key, so that the signature in the feed matches.
 */
#include "support/UpdateFeedRoutes.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <vector>

#include "platform/base/Base64.h"
#include "platform/updater/UpdateSignature.h"

namespace lumetto::test {

struct SigningKey::Impl {
    EVP_PKEY* key = nullptr;
};

SigningKey::SigningKey() : impl_(std::make_unique<Impl>()) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!context || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &impl_->key) != 1) {
        EVP_PKEY_CTX_free(context);
        throw std::runtime_error("cannot make an Ed25519 key");
    }
    EVP_PKEY_CTX_free(context);
}

SigningKey::~SigningKey() { EVP_PKEY_free(impl_->key); }

std::string SigningKey::publicKeyBase64() const {
    std::vector<std::uint8_t> raw(32);
    std::size_t length = raw.size();
    // `length` goes in as the buffer's size and comes back as the number of bytes written.
    EVP_PKEY_get_raw_public_key(impl_->key, raw.data(), &length);
    raw.resize(length);
    return base64::encode(raw);
}

std::string SigningKey::sign(const std::string& message) const {
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing; it also takes the message in one
    // call, not in pieces.
    bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, impl_->key) == 1 &&
              EVP_DigestSign(context, signature.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!ok) throw std::runtime_error("cannot sign");
    return base64::encode(signature);
}

std::string feedUrl(const LoopbackService& server) { return server.baseUrl() + updateFeedPath; }

void routeRelease(LoopbackService& server, const SigningKey& key, TestRelease release) {
    // Only empty fields are computed, so a test can put in a wrong hash or signature and keep it.
    // Both cover the payload alone: changing just the version leaves them as they were.
    if (release.sha256.empty()) release.sha256 = updater::sha256Hex(release.payload);
    if (release.signature.empty()) release.signature = key.sign(release.payload);
    nlohmann::ordered_json feed = {{"version", release.version},
                                   {"url", server.baseUrl() + updatePayloadPath},
                                   {"sha256", release.sha256},
                                   {"signature", release.signature}};
    // The feed is turned into text once and captured by value, since the handler runs after this
    // function's `release` is gone.
    server.route("GET", updateFeedPath, [body = feed.dump()](const LoopbackRequest&) {
        return LoopbackReply::json(200, body);
    });
    server.route("GET", updatePayloadPath, [payload = release.payload](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.body = payload;
        reply.headers = {{"Content-Type", "application/octet-stream"}};
        return reply;
    });
}

}  // namespace lumetto::test
