/*
 * Renders SHA-256 digests as hex text and checks Ed25519 signatures through OpenSSL, where each
 * step that fails, from bad Base64 to an unavailable library, ends in false.
 */
#include "platform/updater/UpdateSignature.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/base/Base64.h"
#include "platform/base/Sha256.h"
#include "platform/net/TlsLibrary.h"

namespace lumetto::updater {

std::string sha256Hex(std::string_view bytes) {
    const Sha256Digest digest = sha256(bytes.data(), bytes.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (unsigned char byte : digest) {
        // High half first, so byte 0x3A becomes "3a".
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 0xF]);
    }
    return text;
}

bool verifyEd25519(std::string_view publicKeyBase64, std::string_view signatureBase64, std::string_view message) {
    auto key = base64::decode(publicKeyBase64);
    auto signature = base64::decode(signatureBase64);
    // Both optionals are tested before their sizes are read. A raw Ed25519 key is 32 bytes and a
    // signature 64.
    if (!key || key->size() != 32 || !signature || signature->size() != 64) return false;
    // Asked before the first EVP call, so none runs without the library.
    if (!tls::libraryAvailable()) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()), &EVP_PKEY_free);
    if (!publicKey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 signs the message itself: no separate digest, so the one-shot call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) return false;
    // Only 1 means a valid signature; 0 and negative error results both give false.
    return EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace lumetto::updater
