// SHA-256 and HMAC-SHA256 of byte ranges.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumetto {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(const void* data, std::size_t size);
Sha256Digest hmacSha256(std::string_view key, std::string_view message);

}  // namespace lumetto
