// The update feed's reader, the release order and the two checks of a downloaded program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/updater/UpdateFeed.h"
#include "platform/updater/UpdateSignature.h"
#include "support/UpdateFeedRoutes.h"

namespace lumetto::updater {
namespace {

const std::string goodDigest(64, 'a');
const std::string goodSignature = std::string(86, 'A') + "==";  // 64 zero bytes

// Starts from a complete, valid feed and applies the changes on top, so a test names just the
// field it spoils. A null value erases its key and any other value replaces it, even with one of
// the wrong type.
std::string feed(nlohmann::json changes) {
    nlohmann::json json = {
        {"version", "0.2.0"}, {"url", "https://example.invalid/lumetto"}, {"sha256", goodDigest}, {"signature", goodSignature}};
    for (auto& [key, value] : changes.items()) {
        if (value.is_null()) json.erase(key);
        else json[key] = value;
    }
    return json.dump();
}

TEST(UpdateFeed, ReadsACompleteFeedAndNamesWhatIsWrongWithAnyOther) {
    FeedError error;
    auto item = parseUpdateFeed(feed({{"sha256", std::string(64, 'A')}}), error);
    ASSERT_TRUE(item) << error.message;
    EXPECT_EQ(item->version, "0.2.0");
    EXPECT_EQ(item->downloadUrl, "https://example.invalid/lumetto");
    EXPECT_EQ(item->sha256, goodDigest) << "upper-case hex reads as the same digest";

    struct Case {
        std::string text;
        const char* mentions;
    };
    // Text that is valid JSON but no object and text that is cut short share one message. Likewise
    // a signature of the wrong length, such as AAAA with its three bytes, reads the same as one
    // that is not base64.
    const Case cases[] = {
        {"[]", "JSON object"},
        {"{\"version\": ", "JSON object"},
        {feed({{"version", nullptr}}), "version"},
        {feed({{"url", ""}}), "url"},
        {feed({{"sha256", 12}}), "sha256"},
        {feed({{"version", "2.0-beta"}}), "release number"},
        {feed({{"version", "1.2.3.4.5"}}), "release number"},
        {feed({{"sha256", std::string(63, 'a')}}), "64 hex"},
        {feed({{"sha256", std::string(64, 'g')}}), "64 hex"},
        {feed({{"signature", "AAAA"}}), "64 bytes"},
        {feed({{"signature", "not base64!"}}), "64 bytes"},
    };
    for (const auto& c : cases) {
        // A fresh error for each row keeps a message left by an earlier row from satisfying the
        // check.
        FeedError caseError;
        EXPECT_FALSE(parseUpdateFeed(c.text, caseError)) << c.text;
        EXPECT_NE(caseError.message.find(c.mentions), std::string::npos) << c.text << " → " << caseError.message;
    }
}

TEST(UpdateFeed, ReleaseNumbersCompareByTheirParts) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"0.2.0", "0.1.0", true},  {"0.1.0", "0.1.0", false}, {"0.1", "0.1.0", false}, {"0.1.0.1", "0.1", true},
        {"0.10.0", "0.9.9", true}, {"0.9.9", "0.10.0", false}, {"1", "0.99.99", true},
    };
    for (const auto& c : cases) {
        auto candidate = parseVersion(c.candidate);
        auto current = parseVersion(c.current);
        ASSERT_TRUE(candidate && current) << c.candidate << " " << c.current;
        EXPECT_EQ(isNewerVersion(*candidate, *current), c.newer) << c.candidate << " over " << c.current;
    }
    // Empty parts, letters and a ten-digit part are refused, although 1234567890 would still fit a
    // 32-bit integer.
    for (const char* bad : {"", ".", "1.", ".1", "1..2", "v1", "1.2a", "dev", "1234567890"})
        EXPECT_FALSE(parseVersion(bad)) << bad;
}

TEST(UpdateSignature, OnlyTheKeysSignatureOfTheExactBytesVerifies) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    test::SigningKey key;
    test::SigningKey otherKey;
    const std::string program = "#!/bin/sh\necho 0.2.0\n";
    const std::string signature = key.sign(program);
    // The accepted case comes first, so each refusal below can be put down to the argument its row
    // changes.
    EXPECT_TRUE(verifyEd25519(key.publicKeyBase64(), signature, program));

    struct Case {
        std::string publicKey, signature, message;
        const char* what;
    };
    // The zero signature has the right length and must fail in the verification itself. The last
    // three rows are malformed input and must give false like an ordinary mismatch.
    const Case cases[] = {
        {otherKey.publicKeyBase64(), signature, program, "another key"},
        {key.publicKeyBase64(), signature, program + " ", "one byte more"},
        {key.publicKeyBase64(), otherKey.sign(program), program, "another key's signature"},
        {key.publicKeyBase64(), goodSignature, program, "a zero signature"},
        {"", signature, program, "no key"},
        {"AAAA", signature, program, "a short key"},
        {key.publicKeyBase64(), "AAAA", program, "a short signature"},
    };
    for (const auto& c : cases) EXPECT_FALSE(verifyEd25519(c.publicKey, c.signature, c.message)) << c.what;
}

}  // namespace
}  // namespace lumetto::updater
