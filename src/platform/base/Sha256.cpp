// GLib's digests rather than OpenSSL's: the save payload's digest is taken at the first autosave after start,
// and a program that never goes online should not load the TLS library for it.
#include "platform/base/Sha256.h"

#include <glib.h>

#include <algorithm>
#include <limits>

namespace lumetto {

namespace {

// GLib takes signed lengths, where -1 means "up to a NUL".
template <class Update>
void feed(const void* data, std::size_t size, Update update) {
    const auto* bytes = static_cast<const guchar*>(data);
    constexpr std::size_t most = std::numeric_limits<gssize>::max();
    do {
        const std::size_t part = std::min(size, most);
        update(bytes, static_cast<gssize>(part));
        bytes += part;
        size -= part;
    } while (size > 0);
}

}  // namespace

Sha256Digest sha256(const void* data, std::size_t size) {
    Sha256Digest digest{};
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    feed(data, size, [&](const guchar* bytes, gssize length) { g_checksum_update(checksum, bytes, length); });
    gsize length = digest.size();
    g_checksum_get_digest(checksum, digest.data(), &length);
    g_checksum_free(checksum);
    return digest;
}

Sha256Digest hmacSha256(std::string_view key, std::string_view message) {
    Sha256Digest code{};
    static const guchar emptyKey = 0;
    const auto* keyBytes = key.empty() ? &emptyKey : reinterpret_cast<const guchar*>(key.data());
    GHmac* hmac = g_hmac_new(G_CHECKSUM_SHA256, keyBytes, key.size());
    feed(message.data(), message.size(), [&](const guchar* bytes, gssize length) { g_hmac_update(hmac, bytes, length); });
    gsize length = code.size();
    g_hmac_get_digest(hmac, code.data(), &length);
    g_hmac_unref(hmac);
    return code;
}

}  // namespace lumetto
