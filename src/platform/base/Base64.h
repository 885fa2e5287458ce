// Base64 in its standard and URL-safe alphabets, with strict decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetto::base64 {

using Bytes = std::vector<std::uint8_t>;

std::string encode(const std::uint8_t* data, std::size_t size);
inline std::string encode(const Bytes& bytes) { return encode(bytes.data(), bytes.size()); }
// Standard alphabet with '=' padding; anything else (white space, wrong padding, stray bits) is refused.
std::optional<Bytes> decode(std::string_view text);

// URL-safe alphabet without padding.
std::string encodeUrl(const std::uint8_t* data, std::size_t size);
inline std::string encodeUrl(const Bytes& bytes) { return encodeUrl(bytes.data(), bytes.size()); }
// URL-safe alphabet, no padding, no characters of the standard alphabet, unused low bits zero.
std::optional<Bytes> decodeUrl(std::string_view text);

}  // namespace lumetto::base64
