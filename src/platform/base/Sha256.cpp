// OpenSSL's direct digest functions, not the provider-based EVP calls: the first EVP digest loads the
// configuration and every provider (about 3 MiB resident), and the autosave takes a digest right at start.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "platform/base/Sha256.h"

#include <openssl/sha.h>

namespace lumetto {

Sha256Digest sha256(const void* data, std::size_t size) {
    static_assert(SHA256_DIGEST_LENGTH == std::tuple_size_v<Sha256Digest>);
    Sha256Digest digest{};
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, data, size);
    SHA256_Final(digest.data(), &context);
    return digest;
}

}  // namespace lumetto
