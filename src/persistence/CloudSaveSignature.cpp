#include "persistence/CloudSaveSignature.h"

#include "platform/base/CivilDate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include "platform/base/Base64.h"

namespace lumetto {

namespace cloudsig {

namespace {

constexpr std::int64_t msPerDay = 86'400'000;
constexpr std::int64_t referenceUnixMs = 978'307'200'000;
// 0001-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z: the years four digits can hold.
constexpr std::int64_t earliestUnixMs = -62'135'596'800'000;
constexpr std::int64_t latestUnixMs = 253'402'300'799'999;

using civil::civilFromDays;
using civil::daysFromCivil;
using civil::daysInMonth;

// Reads exactly count decimal digits at pos.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

Digest sha256(const std::uint8_t* data, std::size_t size) {
    Digest digest{};
    ::SHA256(data, size, digest.data());
    return digest;
}

Digest hmacSha256(std::string_view key, std::string_view message) {
    Digest code{};
    unsigned int length = 0;
    // A null key pointer would make OpenSSL treat an empty key as missing.
    static const unsigned char emptyKey = 0;
    const void* keyBytes = key.empty() ? static_cast<const void*>(&emptyKey) : key.data();
    ::HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), code.data(), &length);
    return code;
}

std::string payloadDigest(const CloudSaveSnapshot::Bytes& payload) {
    const Digest digest = sha256(payload.data(), payload.size());
    return base64::encodeUrl(digest.data(), digest.size());
}

bool constantTimeEquals(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b, std::size_t bSize) {
    if (aSize != bSize) return false;
    return CRYPTO_memcmp(a, b, aSize) == 0;
}

std::optional<std::vector<std::uint8_t>> decodeSignature(std::string_view text) {
    std::string converted(text);
    std::replace(converted.begin(), converted.end(), '-', '+');
    std::replace(converted.begin(), converted.end(), '_', '/');
    converted.append((4 - converted.size() % 4) % 4, '=');
    return base64::decode(converted);
}

std::string formatWireDate(Date date) {
    std::int64_t unixMs = earliestUnixMs;
    const double referenceMs = date.sinceReference * 1000.0;
    if (std::isfinite(referenceMs)) {
        const double lowest = static_cast<double>(earliestUnixMs - referenceUnixMs);
        const double highest = static_cast<double>(latestUnixMs - referenceUnixMs);
        unixMs = std::llround(std::clamp(referenceMs, lowest, highest)) + referenceUnixMs;
    }
    std::int64_t days = unixMs / msPerDay;
    std::int64_t msOfDay = unixMs % msPerDay;
    if (msOfDay < 0) {
        msOfDay += msPerDay;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    const auto hours = static_cast<int>(msOfDay / 3'600'000);
    const auto minutes = static_cast<int>(msOfDay / 60'000 % 60);
    const auto seconds = static_cast<int>(msOfDay / 1000 % 60);
    const auto millis = static_cast<int>(msOfDay % 1000);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(year), month, day,
                  hours, minutes, seconds, millis);
    return text;
}

std::optional<Date> parseWireDate(std::string_view text) {
    // 2024-03-05T14:07:09.120Z or 2024-03-05T14:07:09.120+02:00
    if (text.size() != 24 && text.size() != 29) return std::nullopt;
    auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    auto millis = digits(text, 20, 3);
    if (!year || !month || !day || !hour || !minute || !second || !millis) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text[19] != '.')
        return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 ||
        static_cast<unsigned>(*day) > daysInMonth(*year, static_cast<unsigned>(*month)))
        return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

    std::int64_t offsetMinutes = 0;
    if (text.size() == 24) {
        if (text[23] != 'Z') return std::nullopt;
    } else {
        const char sign = text[23];
        auto offsetHours = digits(text, 24, 2), offsetMins = digits(text, 27, 2);
        if ((sign != '+' && sign != '-') || text[26] != ':' || !offsetHours || !offsetMins) return std::nullopt;
        if (*offsetHours > 23 || *offsetMins > 59) return std::nullopt;
        offsetMinutes = (*offsetHours * 60 + *offsetMins) * (sign == '-' ? -1 : 1);
    }
    const std::int64_t days = daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    const std::int64_t unixMs = days * msPerDay + *hour * 3'600'000LL + *minute * 60'000LL + *second * 1000LL +
                                *millis - offsetMinutes * 60'000LL;
    // Integer milliseconds divided once, so formatting rounds back to the same millisecond.
    return Date{static_cast<double>(unixMs - referenceUnixMs) / 1000.0};
}

}  // namespace cloudsig

std::string CloudSaveSnapshot::signingString() const {
    std::string text = "1";
    text += '\0';
    text += slotId;
    text += '\0';
    text += revision.lowerString();
    text += '\0';
    text += cloudsig::formatWireDate(modifiedAt);
    text += '\0';
    text += payloadSha256;
    return text;
}

bool CloudSaveSnapshot::hasValidSignature(std::string_view key) const {
    if (!signature) return false;
    const auto decoded = cloudsig::decodeSignature(*signature);
    if (!decoded) return false;
    const cloudsig::Digest expected = cloudsig::hmacSha256(key, signingString());
    return cloudsig::constantTimeEquals(decoded->data(), decoded->size(), expected.data(), expected.size());
}

}  // namespace lumetto
