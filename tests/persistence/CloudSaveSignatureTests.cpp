// The signing text, the signature check against vectors computed with the openssl command line, and the wire
// date form.
#include <gtest/gtest.h>

#include <random>

#include "persistence/CloudSaveSignature.h"
#include "persistence/CloudSaveSnapshot.h"

namespace lumetto {
namespace {

using cloudsig::formatWireDate;
using cloudsig::parseWireDate;

// The tests pass this key as its raw characters, just as the openssl command takes it, with no
// base64 step before the HMAC.
constexpr const char* vectorKey = "test-sync-key";
// printf '1\0runner\0003f2504e0-…\0002024-03-05T14:07:09.120Z\0<digest>' | openssl dgst -sha256 -hmac test-sync-key
constexpr const char* vectorSignatureStandard = "LzgNwRcCvzJCJejZtGlWfrt9B2PrOqT+ZiKnyqI/3j8=";
// The standard spelling with '-' for '+', '_' for '/' and the '=' dropped. A 32-byte code takes 44
// characters with padding and 43 without.
constexpr const char* vectorSignatureUrl = "LzgNwRcCvzJCJejZtGlWfrt9B2PrOqT-ZiKnyqI_3j8";
// The same text under a 100-byte key ("k" × 100), longer than the SHA-256 block.
constexpr const char* longKeySignatureUrl = "P-HSNA9aDuQ1MYfu0eSgwIe7UJPYR2rv80go5M2-L7c";

// Builds the snapshot the vectors were computed from, so a test can change one field of its own
// copy and see whether the signature still holds. The revision is parsed from upper case while the
// signed text has it in lower case, so the vectors verify only if signingString lower-cases it.
CloudSaveSnapshot vectorSnapshot() {
    CloudSaveSnapshot snapshot;
    snapshot.slotId = "runner";
    snapshot.revision = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    snapshot.modifiedAt = *parseWireDate("2024-03-05T14:07:09.120Z");
    const std::string payload = R"({"score":42})";
    snapshot.payload.assign(payload.begin(), payload.end());
    // The digest comes from the code under test, not from a constant. PayloadDigest pins its
    // value, so a wrong digest fails there as well as in the signature tests.
    snapshot.payloadSha256 = cloudsig::payloadDigest(snapshot.payload);
    snapshot.signature = vectorSignatureUrl;
    return snapshot;
}

TEST(PayloadDigest, IsUnpaddedBase64UrlOfSha256) {
    // Empty input still has a digest, the SHA-256 of no bytes. Its 256 bits fill 43 characters of
    // six bits, the last of which has two bits to spare.
    EXPECT_EQ(cloudsig::payloadDigest({}), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
    EXPECT_EQ(vectorSnapshot().payloadSha256, "yR-JS4Q0OgvMPa9tOEA7zBnn3jm-YcPvex147ulHvWY");
}

TEST(CloudSaveSignature, SigningTextHasFiveFieldsAndFourSeparators) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, at the first of which a plain C string would end. The
    // literals are split before the revision and the date because "\0" followed by the digits 3 or
    // 2 would be read as one longer octal escape.
    EXPECT_EQ(vectorSnapshot().signingString(),
              "1\0runner\0"s "3f2504e0-4f89-41d3-9a0c-0305e82c3301\0"s "2024-03-05T14:07:09.120Z\0"s
              "yR-JS4Q0OgvMPa9tOEA7zBnn3jm-YcPvex147ulHvWY");
}

TEST(CloudSaveSignature, KnownAnswerVectorsVerify) {
    auto snapshot = vectorSnapshot();
    EXPECT_TRUE(snapshot.hasValidSignature(vectorKey));
    EXPECT_FALSE(snapshot.hasValidSignature("test-sync-kez"));
    EXPECT_FALSE(snapshot.hasValidSignature(""));
    // Only the signature is swapped. It is not part of the signing text, so the same five fields
    // are now checked under the long key.
    snapshot.signature = longKeySignatureUrl;
    // HMAC hashes a key longer than its 64-byte block before use. The 99-byte key takes that path
    // too and differs by one byte, so the refusal below shows that the whole key counts.
    EXPECT_TRUE(snapshot.hasValidSignature(std::string(100, 'k')));
    EXPECT_FALSE(snapshot.hasValidSignature(std::string(99, 'k')));
}

TEST(CloudSaveSignature, SignatureSpellings) {
    const std::string url = vectorSignatureUrl;
    struct Case {
        const char* name;
        // An absent signature and an empty one are different values here, and both must be
        // refused.
        std::optional<std::string> signature;
        bool valid;
    };
    // Valid spellings all decode to the same 32 bytes. A cut to 42 characters holds 252 bits, so
    // 31 whole bytes. The changed character is at index 10, where all six bits count; the 43rd
    // character has two spare bits, so a change there might not alter the code.
    const Case cases[] = {
        {"unpadded base64url (43 characters, one '=' added)", url, true},
        {"padded base64url", url + "=", true},
        {"standard base64 with padding", vectorSignatureStandard, true},
        {"standard base64 without padding", std::string(vectorSignatureStandard).substr(0, 43), true},
        {"absent", std::nullopt, false},
        {"empty", std::string(), false},
        {"too much padding", url + "==", false},
        {"length 1 mod 4 after conversion", url + "A=", false},
        {"length 1 mod 4 without padding", url.substr(0, 41), false},
        {"leading space", " " + url, false},
        {"trailing line break", url + "\n", false},
        {"inner space", url.substr(0, 20) + " " + url.substr(20), false},
        {"character outside both alphabets", url.substr(0, 42) + "*", false},
        {"one character changed", url.substr(0, 10) + (url[10] == 'A' ? "B" : "A") + url.substr(11), false},
        {"a 31-byte code", url.substr(0, 42), false},
        {"a 33-byte code", url + "AA", false},
    };
    for (const auto& c : cases) {
        // A fresh snapshot per case keeps the signed fields equal, so the result depends on the
        // spelling of the signature alone.
        auto snapshot = vectorSnapshot();
        snapshot.signature = c.signature;
        EXPECT_EQ(snapshot.hasValidSignature(vectorKey), c.valid) << c.name;
    }
}

TEST(CloudSaveSignature, SignedFieldsChangeTheText) {
    const auto original = vectorSnapshot();
    auto upperRevision = original;
    // The original was parsed from upper case and this one from lower case. Both give the same
    // signing text, so the old signature still fits.
    upperRevision.revision = *Uuid::parse("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    EXPECT_TRUE(upperRevision.hasValidSignature(vectorKey)) << "the text always holds the lower-case revision";

    auto otherCase = original;
    otherCase.slotId = "Runner";
    EXPECT_NE(otherCase.signingString(), original.signingString());
    EXPECT_FALSE(otherCase.hasValidSignature(vectorKey));

    auto later = original;
    // One millisecond is the smallest step the wire date shows: .120 becomes .121, and the
    // signature no longer fits.
    later.modifiedAt = original.modifiedAt.addingSeconds(0.001);
    EXPECT_FALSE(later.hasValidSignature(vectorKey));

    auto otherDigest = original;
    // The digest begins with 'y', so this really changes it.
    otherDigest.payloadSha256[0] = 'z';
    EXPECT_FALSE(otherDigest.hasValidSignature(vectorKey));

    // The payload itself is covered only through its digest text.
    auto otherPayload = original;
    // hasValidSignature does not hash the payload again. Whoever accepts a snapshot must also
    // compare payloadDigest(payload) with payloadSha256.
    otherPayload.payload.push_back(' ');
    EXPECT_TRUE(otherPayload.hasValidSignature(vectorKey));
}

TEST(ConstantTimeEquals, ComparesLengthAndEveryByte) {
    const std::uint8_t a[] = {1, 2, 3, 4}, b[] = {1, 2, 3, 5};
    EXPECT_TRUE(cloudsig::constantTimeEquals(a, 4, a, 4));
    EXPECT_FALSE(cloudsig::constantTimeEquals(a, 4, b, 4));
    // Three equal leading bytes are not enough when the lengths differ.
    EXPECT_FALSE(cloudsig::constantTimeEquals(a, 4, a, 3));
    // With length zero no byte is compared, so different arrays count as equal.
    EXPECT_TRUE(cloudsig::constantTimeEquals(a, 0, b, 0));
}

TEST(WireDate, FormatsInUtcWithMilliseconds) {
    struct Case {
        // Seconds from the start of 2001 in UTC, negative before it.
        double sinceReference;
        const char* text;
    };
    // 31535999.9996 is 0.4 ms short of 365 days and rounds up into 2002. -0.0004 rounds up to
    // zero, where cutting off digits would give the last millisecond of 2000. 59 days after 1
    // January 2001 is 1 March, as 31 + 28 = 59.
    const Case cases[] = {
        {0, "2001-01-01T00:00:00.000Z"},
        {-0.001, "2000-12-31T23:59:59.999Z"},
        {-978307200, "1970-01-01T00:00:00.000Z"},
        {731340429.12, "2024-03-05T14:07:09.120Z"},
        {59 * 86400 + 43200, "2001-03-01T12:00:00.000Z"},
        // Rounded to the nearest millisecond, carrying into the next second, minute, day and year.
        {0.0004, "2001-01-01T00:00:00.000Z"},
        {0.0006, "2001-01-01T00:00:00.001Z"},
        {31535999.9996, "2002-01-01T00:00:00.000Z"},
        {-0.0004, "2001-01-01T00:00:00.000Z"},
        // The leap day of a year divisible by 400, and the day after it.
        {-26524800, "2000-02-29T00:00:00.000Z"},
        {-26438400.001, "2000-02-29T23:59:59.999Z"},
        {-26438400, "2000-03-01T00:00:00.000Z"},
        // Century years that are not leap years go from 28 February to 1 March.
        {3'129'235'199.999, "2100-02-28T23:59:59.999Z"},
        {3'129'235'200, "2100-03-01T00:00:00.000Z"},
        {-3'182'198'400.001, "1900-02-28T23:59:59.999Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatWireDate(Date{c.sinceReference}), c.text) << c.sinceReference;
}

TEST(WireDate, ParsesItsOwnLayoutWithZuluOrOffset) {
    EXPECT_EQ(parseWireDate("2001-01-01T00:00:00.000Z"), Date{0});
    EXPECT_EQ(parseWireDate("2001-01-01T02:00:00.000+02:00"), Date{0});
    EXPECT_EQ(parseWireDate("2000-12-31T19:30:00.000-04:30"), Date{0});
    EXPECT_EQ(parseWireDate("2024-02-29T23:59:59.999Z").has_value(), true);
    EXPECT_EQ(parseWireDate("2000-02-29T00:00:00.000Z"), Date{-26524800});
    EXPECT_EQ(parseWireDate("0001-01-01T00:00:00.000Z"), Date{-63113904000});
    EXPECT_EQ(parseWireDate("9999-12-31T23:59:59.999Z"), Date{252423993599.999});

    // The text must match from its first to its last character. The signed and spaced entries
    // matter because common number readers skip leading spaces and take a sign.
    const char* refused[] = {
        "2024-03-05T14:07:09Z",           // no fraction
        "2024-03-05T14:07:09.12Z",        // two digits
        "2024-03-05T14:07:09.1200Z",      // four digits
        "2024-03-05T14:07:09.120z",       // lower-case zone
        "2024-03-05T14:07:09.120",        // no zone
        "2024-03-05 14:07:09.120Z",       // space for T
        "2024-03-05T14:07:09.120+0200",   // offset without colon
        "2023-02-29T00:00:00.000Z",       // no such day
        "2100-02-29T00:00:00.000Z",       // a century year that is not a leap year
        "2024-04-31T00:00:00.000Z",       // past the end of a 30-day month
        "2024-03-00T00:00:00.000Z",       // day zero
        "2024-13-01T00:00:00.000Z",       // no such month
        "2024-03-05T24:00:00.000Z",       // hour 24
        "2024-03-05T14:60:00.000Z",       // minute 60
        "2024-03-05T14:07:60.000Z",       // second 60
        " 2024-03-05T14:07:09.120Z",      // leading space
        "2024-03-05T14:07:09.120Z ",      // trailing space
        "+024-03-05T14:07:09.120Z",       // sign in the year
        "",
    };
    for (const char* text : refused) EXPECT_EQ(parseWireDate(text), std::nullopt) << text;
}

TEST(WireDate, ParsedTextsFormatBackExactly) {
    std::mt19937_64 random(20261218);
    // About the years 1050 to 8340, well inside the four-digit range, so no value here reaches the
    // clamping tested below.
    std::uniform_int_distribution<std::int64_t> millis(-30'000'000'000'000, 200'000'000'000'000);
    for (int i = 0; i < 20000; ++i) {
        const Date date{static_cast<double>(millis(random)) / 1000.0};
        const std::string text = formatWireDate(date);
        const auto parsed = parseWireDate(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        // Texts are compared, not doubles, because the text is what gets signed. If parsing and
        // formatting moved it by a millisecond, a stored signature would stop matching.
        ASSERT_EQ(formatWireDate(*parsed), text);
        // A locally made time of any fraction rounds to a text that then stays fixed.
        const Date jittered{date.sinceReference + 0.0003};
        ASSERT_EQ(formatWireDate(*parseWireDate(formatWireDate(jittered))), formatWireDate(jittered));
    }
}

TEST(WireDate, DatesBeyondFourDigitYearsAreClampedNotGarbled) {
    // Such a value fits no 64-bit integer, and converting it to one is undefined in C++, so the
    // limit has to be applied while it is still a double.
    EXPECT_EQ(formatWireDate(Date{1e300}), "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(formatWireDate(Date{-1e300}), "0001-01-01T00:00:00.000Z");
    EXPECT_EQ(formatWireDate(Date{252423993599.999}), "9999-12-31T23:59:59.999Z");
    // The first instant of year 10000, one millisecond after the value above; both give the same
    // text.
    EXPECT_EQ(formatWireDate(Date{252423993600}), "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(formatWireDate(Date{-63113904000}), "0001-01-01T00:00:00.000Z");
    EXPECT_EQ(formatWireDate(Date{-63113904000.001}), "0001-01-01T00:00:00.000Z");
}

}  // namespace
}  // namespace lumetto
