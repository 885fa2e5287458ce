/*
 * Builds the text that a cloud save's signature covers and checks the signature against it, with
 * the digest, base64 and date conversions this needs. hasValidSignature decodes the stored code,
 * computes the HMAC over signingString() and compares the two. The signing text contains the date
 * as formatWireDate writes it, so a change of a single character in that format makes existing
 * signatures fail.
 */
#include "persistence/CloudSaveSignature.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/base/Base64.h"
#include "platform/base/Sha256.h"

namespace lumetto {

namespace cloudsig {

namespace {

namespace chrono = std::chrono;

constexpr std::int64_t unixMsOf(chrono::sys_time<chrono::milliseconds> time) {
    return time.time_since_epoch().count();
}

// A Date counts seconds from the start of 2001 in UTC. This is that moment in Unix milliseconds,
// 978307200000: added when formatting, subtracted when parsing.
constexpr std::int64_t referenceUnixMs = unixMsOf(chrono::sys_days{chrono::year{2001} / chrono::January / 1});

// 0001-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z: the years four digits can hold.
constexpr std::int64_t earliestUnixMs = unixMsOf(chrono::sys_days{chrono::year{1} / chrono::January / 1});
constexpr std::int64_t latestUnixMs =
    unixMsOf(chrono::sys_days{chrono::year{10000} / chrono::January / 1} - chrono::milliseconds{1});

// Reads exactly count decimal digits at pos.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    // The length is tested first, so a field that runs past the end gives nothing instead of
    // reading beyond the text. Signs and spaces are refused as well: "+5" is not a two-digit
    // number.
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::string payloadDigest(const CloudSaveSnapshot::Bytes& payload) {
    const Sha256Digest digest = sha256(payload.data(), payload.size());
    return base64::encodeUrl(digest.data(), digest.size());
}

bool constantTimeEquals(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b, std::size_t bSize) {
    if (aSize != bSize) return false;
    // Every byte is compared, so the time taken tells nothing of where two codes differ.
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < aSize; ++i) difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

std::optional<std::vector<std::uint8_t>> decodeSignature(std::string_view text) {
    std::string converted(text);
    std::replace(converted.begin(), converted.end(), '-', '+');
    std::replace(converted.begin(), converted.end(), '_', '/');
    // Fills up to a multiple of four: 43 characters get one '=', and the outer remainder keeps 44
    // from getting four more.
    converted.append((4 - converted.size() % 4) % 4, '=');
    return base64::decode(converted);
}

std::string formatWireDate(Date date) {
    std::int64_t unixMs = earliestUnixMs;
    const double referenceMs = date.sinceReference * 1000.0;
    // NaN and the infinities keep the earliest date set above.
    if (std::isfinite(referenceMs)) {
        const double lowest = static_cast<double>(earliestUnixMs - referenceUnixMs);
        const double highest = static_cast<double>(latestUnixMs - referenceUnixMs);
        // Clamped before rounding, because llround has no defined result for values beyond its
        // range, and a year past 9999 would need a fifth digit.
        unixMs = std::llround(std::clamp(referenceMs, lowest, highest)) + referenceUnixMs;
    }
    const chrono::sys_time<chrono::milliseconds> time{chrono::milliseconds{unixMs}};
    // Rounds down, not towards zero, so that times before 1970 keep a positive clock part: one
    // millisecond before 1970 becomes 1969-12-31 and 23:59:59.999.
    const auto day = chrono::floor<chrono::days>(time);
    const chrono::year_month_day calendar{day};
    const chrono::hh_mm_ss clock{time - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(calendar.year()),
                  static_cast<unsigned>(calendar.month()), static_cast<unsigned>(calendar.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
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
    const chrono::year_month_day date{chrono::year{*year}, chrono::month{static_cast<unsigned>(*month)},
                                      chrono::day{static_cast<unsigned>(*day)}};
    // Refuses days the calendar lacks: 2023-02-29 fails, 2024-02-29 passes.
    if (!date.ok()) return std::nullopt;
    // A leap second written as 23:59:60 is refused too.
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

    std::int64_t offsetMinutes = 0;
    if (text.size() == 24) {
        if (text[23] != 'Z') return std::nullopt;
    } else {
        const char sign = text[23];
        auto offsetHours = digits(text, 24, 2), offsetMins = digits(text, 27, 2);
        if ((sign != '+' && sign != '-') || text[26] != ':' || !offsetHours || !offsetMins) return std::nullopt;
        if (*offsetHours > 23 || *offsetMins > 59) return std::nullopt;
        // Minutes ahead of UTC, subtracted below: "-05:30" gives -330, so 00:30 in that zone
        // becomes 06:00 UTC.
        offsetMinutes = (*offsetHours * 60 + *offsetMins) * (sign == '-' ? -1 : 1);
    }
    const std::int64_t unixMs = unixMsOf(chrono::sys_days{date} + chrono::hours{*hour} + chrono::minutes{*minute} +
                                         chrono::seconds{*second} + chrono::milliseconds{*millis} -
                                         chrono::minutes{offsetMinutes});
    // Integer milliseconds divided once, so formatting rounds back to the same millisecond.
    return Date{static_cast<double>(unixMs - referenceUnixMs) / 1000.0};
}

}  // namespace cloudsig

// The NUL between fields keeps two different sets of values from running together into the same
// text. It is appended as a character, since the string literal "\0" would append nothing. The
// order of the fields and the leading "1" are part of what is signed.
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
    const Sha256Digest expected = hmacSha256(key, signingString());
    // A code that decodes to anything but the 32 bytes of an HMAC-SHA256 fails here on its length.
    return cloudsig::constantTimeEquals(decoded->data(), decoded->size(), expected.data(), expected.size());
}

}  // namespace lumetto
