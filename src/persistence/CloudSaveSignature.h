// Digests, the signature check's building blocks and the wire date form of cloud sync.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "persistence/CloudSaveSnapshot.h"
#include "platform/base/Clock.h"

namespace lumetto::cloudsig {

// SHA-256 of the payload in unpadded base64url: always 43 characters.
std::string payloadDigest(const CloudSaveSnapshot::Bytes& payload);

// Equality that takes the same time wherever the first difference lies; unequal lengths are unequal.
bool constantTimeEquals(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b, std::size_t bSize);

// Base64url or standard base64, with or without padding, into the code's bytes; nothing for any character
// outside both alphabets (white space included) or malformed padding.
std::optional<std::vector<std::uint8_t>> decodeSignature(std::string_view text);

// RFC 3339 in UTC with three fractional digits, e.g. "2024-03-05T14:07:09.120Z". The time is rounded to the
// nearest millisecond, so a date parsed from a wire text formats back to that same text.
std::string formatWireDate(Date date);
// The same layout with "Z" or a numeric "+hh:mm"/"-hh:mm" zone; exactly three fractional digits.
std::optional<Date> parseWireDate(std::string_view text);

}  // namespace lumetto::cloudsig
