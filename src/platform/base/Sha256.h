// SHA-256 of a byte range.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumetto {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(const void* data, std::size_t size);

}  // namespace lumetto
