// One save slot as the save store hands it to cloud sync and takes it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/Uuid.h"
#include "platform/base/Clock.h"

namespace lumetto {

struct CloudSaveSnapshot {
    using Bytes = std::vector<std::uint8_t>;

    std::string slotId;
    Uuid revision;
    Date modifiedAt;
    Bytes payload;
    // SHA-256 of the payload in unpadded base64url, as stored; never recomputed by the signature check.
    std::string payloadSha256;
    // The service's HMAC-SHA256 code in base64url; absent for local saves.
    std::optional<std::string> signature;

    // The time of a slot no play has changed anywhere (a fresh start's state): the earliest time, so that any
    // played copy is newer.
    static constexpr Date neverPlayed{0};

    // "1" NUL slot id NUL lower-case revision NUL wire date NUL digest: the text the service signs.
    std::string signingString() const;
    // True only when the signature is present, decodes strictly and equals the HMAC-SHA256 of the signing
    // text under the key's UTF-8 bytes (compared in constant time).
    bool hasValidSignature(std::string_view key) const;

    friend bool operator==(const CloudSaveSnapshot&, const CloudSaveSnapshot&) = default;
};

}  // namespace lumetto
