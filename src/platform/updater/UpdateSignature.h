// The two checks a downloaded program passes before it may replace the installed one.
#pragma once

#include <string>
#include <string_view>

namespace lumetto::updater {

// Lower-case hex SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

// Whether `signatureBase64` is a valid Ed25519 signature of `message` by `publicKeyBase64` (32 raw bytes, standard
// base64). Any malformed key or signature answers false.
bool verifyEd25519(std::string_view publicKeyBase64, std::string_view signatureBase64, std::string_view message);

}  // namespace lumetto::updater
