// The sync client and its wire formats against the loopback sync service: requests, replies, faults.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "persistence/CloudSyncTestSupport.h"

namespace lumetto {
namespace {

using namespace synctest;
using test::LoopbackReply;
using test::LoopbackSync;
using EKind = net::ServiceError::Kind;

// Turns the client's callback calls into plain return values, so a test can send a request and
// check the answer on the next line. Each helper starts one request and drains the shared manual
// queue until the reply lands, while the inherited fixture gives every test its own loopback
// service, client, clock and queue.
class CloudSyncServiceTest : public ::testing::Test, public SyncFixture {
protected:
    // T has to be named by the caller, since it can't be deduced from a lambda passed as a
    // std::function.
    template <class T>
    net::ServiceResult<T> wait(const std::function<void(net::ServiceCallback<T>)>& start) {
        std::optional<net::ServiceResult<T>> result;
        start([&](net::ServiceResult<T> r) { result.emplace(std::move(r)); });
        EXPECT_TRUE(drainUntil(queue, [&] { return result.has_value(); }));
        // On a timeout the expectation above has already failed the test; a default error is
        // returned so that callers never dereference an empty optional.
        return result ? *result : net::ServiceResult<T>(net::ServiceError{});
    }
    net::ServiceResult<std::vector<CloudSaveMetadata>> manifest(const std::string& withToken = token) {
        return wait<std::vector<CloudSaveMetadata>>([&](auto done) { service.fetchManifest(withToken, done); });
    }
    net::ServiceResult<CloudSaveDocument> download(const std::string& slot) {
        return wait<CloudSaveDocument>([&](auto done) { service.download(slot, token, done); });
    }
    net::ServiceResult<CloudSaveUploadResult> upload(const CloudSaveSnapshot& snapshot) {
        return wait<CloudSaveUploadResult>([&](auto done) { service.upload(snapshot, token, done); });
    }
};

TEST_F(CloudSyncServiceTest, RequestsCarryTheTokenAndOnlyTheUploadAJsonBody) {
    // The upper-case revision must come back unchanged in the manifest, which hands it over as
    // text; only the conversion to a snapshot parses it.
    sync.put(remoteSlot("runner", "{\"a\":1}", "2024-03-05T14:07:09.120Z", "AABBCCDD-0000-4000-8000-000000000001"));
    auto listed = manifest();
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value().size(), 1u);
    EXPECT_EQ(listed.value()[0].slotId, "runner");
    EXPECT_EQ(listed.value()[0].revision, "AABBCCDD-0000-4000-8000-000000000001");

    auto document = download("runner");
    ASSERT_TRUE(document.ok());
    auto snapshot = document.value().snapshot();
    ASSERT_TRUE(snapshot) << "an upper-case revision converts";
    EXPECT_EQ(savetest::text(snapshot->payload), "{\"a\":1}");
    EXPECT_TRUE(snapshot->hasValidSignature(key)) << "the service's signature verifies over the parsed fields";
    EXPECT_EQ(cloudsig::formatWireDate(snapshot->modifiedAt), "2024-03-05T14:07:09.120Z");

    auto local = savetest::snapshotFor("snake", "{\"s\":2}", Date{700000000.25}, std::nullopt);
    // A fixed revision, given in upper case, lets the body check below compare exact text and
    // shows that the client writes it in lower case.
    local.revision = *Uuid::parse("ABCDEF00-1111-4222-8333-444455556666");
    auto uploaded = upload(local);
    ASSERT_TRUE(uploaded.ok());
    EXPECT_TRUE(uploaded.value().accepted);

    auto requests = sync.requests();
    // The service records requests in order of arrival: manifest, download, upload. Asserting the
    // count first keeps the index 2 used below in range.
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + token) << request.path;
        // Compares two truths, so it fails both when the PUT lacks a content type and when a GET
        // carries one.
        EXPECT_EQ(request.header("content-type").has_value(), request.method == "PUT") << request.path;
        EXPECT_EQ(request.query, "") << "the token never rides in the address";
    }
    EXPECT_EQ(requests[2].method, "PUT");
    EXPECT_EQ(requests[2].path, "/api/sync/snake");
    auto body = nlohmann::json::parse(requests[2].body);
    EXPECT_EQ(body["revision"], "abcdef00-1111-4222-8333-444455556666");
    EXPECT_EQ(body["modifiedAt"], cloudsig::formatWireDate(Date{700000000.25}));
    EXPECT_EQ(body["version"], 1);
    EXPECT_FALSE(body.contains("signature"));
    // The slot is named by the request path alone.
    EXPECT_FALSE(body.contains("slotId"));
}

// A status outside 200 to 299 is reported as such before the body counts: 500 with a well-formed
// manifest is still a status error, while 299 with the same body succeeds. A good status with an
// unusable body is a decoding error, and one entry lacking its digest fails the whole list.
TEST_F(CloudSyncServiceTest, StatusAndTransportFaults) {
    struct Case {
        const char* name;
        LoopbackReply reply;
        bool ok;
        EKind kind;
        // Stays 0 for every failure that isn't a status error, even where the service did answer
        // 200, as in the decoding cases.
        long status;
    } cases[] = {
        {"200", LoopbackReply::json(200, R"({"slots":[]})"), true, {}, 0},
        {"299", LoopbackReply::json(299, R"({"slots":[]})"), true, {}, 0},
        {"300", LoopbackReply::json(300, R"({"slots":[]})"), false, EKind::status, 300},
        {"401", LoopbackReply::json(401), false, EKind::status, 401},
        {"500", LoopbackReply::json(500, R"({"slots":[]})"), false, EKind::status, 500},
        {"not HTTP", LoopbackReply::notHttpReply(), false, EKind::badServerResponse, 0},
        {"dropped", LoopbackReply::dropConnection(), false, EKind::transport, 0},
        {"no slots key", LoopbackReply::json(200, R"({"slot":[]})"), false, EKind::decoding, 0},
        {"slot without digest",
         LoopbackReply::json(200, R"({"slots":[{"slotId":"runner","revision":"x","modifiedAt":"y"}]})"), false,
         EKind::decoding, 0},
        {"not JSON", LoopbackReply::json(200, "slots"), false, EKind::decoding, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.script("GET", "/api/sync/manifest", {c.reply});
        auto result = manifest();
        // Stops the test on a mismatch, because the branches below read the value or the error,
        // and only one of them is there.
        ASSERT_EQ(result.ok(), c.ok);
        if (c.ok) {
            EXPECT_TRUE(result.value().empty());
        } else {
            EXPECT_EQ(result.error().kind, c.kind);
            EXPECT_EQ(result.error().status, c.status);
        }
    }
}

TEST_F(CloudSyncServiceTest, SyncFaultSwitchesReachTheClient) {
    struct Case {
        LoopbackSync::Fault fault;
        EKind kind;
    } cases[] = {
        {LoopbackSync::Fault::serverError, EKind::status},
        {LoopbackSync::Fault::drop, EKind::transport},
        // The body is cut off at its bound instead of being read whole.
        {LoopbackSync::Fault::oversized, EKind::transport},
    };
    // One client goes through all the faults in turn, so the good manifest at the end also shows
    // that earlier failures leave nothing behind in it.
    for (const auto& c : cases) {
        sync.setFault(c.fault);
        auto result = manifest();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, c.kind);
    }
    sync.setFault(LoopbackSync::Fault::none);
    EXPECT_TRUE(manifest().ok());
}

TEST_F(CloudSyncServiceTest, ARequestStuckOnASlowReplyIsCancelled) {
    sync.setFault(LoopbackSync::Fault::slow, std::nullopt, 30);
    std::optional<net::ServiceResult<std::vector<CloudSaveMetadata>>> result;
    // Called directly, because the manifest helper would block until the reply and leave no chance
    // to cancel.
    service.fetchManifest(token, [&](auto r) { result.emplace(std::move(r)); });
    // Waits until the service has seen the request, so that the cancel meets one under way and not
    // one still to be sent.
    ASSERT_TRUE(test::LoopbackService::waitFor([&] { return !sync.requests().empty(); }));
    service.cancelAll();
    // A cancelled request still owes its callback, which arrives through the queue as a transport
    // error.
    ASSERT_TRUE(drainUntil(queue, [&] { return result.has_value(); }));
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(result->error().kind, EKind::transport);
    // Requests sent after the cancel go through.
    sync.setFault(LoopbackSync::Fault::none);
    EXPECT_TRUE(manifest().ok());
}

TEST_F(CloudSyncServiceTest, UnsafeTokensAndAddressesSendNothing) {
    // A line break in a token would end the authorization header and start another one. The
    // explicit length 6 keeps the text after the NUL, where a plain C string would stop at "nul".
    for (std::string bad : {std::string("tok\r\nX-Injected: 1"), std::string("tok\n"), std::string("a\tb"),
                            std::string("nul\0in", 6), std::string("del\x7f")}) {
        auto result = manifest(bad);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, EKind::invalidToken);
        EXPECT_EQ(result.error().message.find(bad), std::string::npos) << "the token stays out of the error";
    }
    // Checked once after the loop, so it covers all the refused tokens together.
    EXPECT_TRUE(sync.requests().empty());

    // One address per rule: plain http to a host that isn't loopback, a loopback host with another
    // scheme, and text that is no URL.
    for (const char* address : {"http://example.com", "ftp://127.0.0.1", "not a url"}) {
        SCOPED_TRACE(address);
        CloudSyncService remote(std::string(address), queue);
        std::optional<net::ServiceResult<std::vector<CloudSaveMetadata>>> result;
        remote.fetchManifest(token, [&](auto r) { result.emplace(std::move(r)); });
        ASSERT_TRUE(drainUntil(queue, [&] { return result.has_value(); }));
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().kind, EKind::invalidUrl) << "plain http only reaches a loopback host";
    }
}

// Decoding checks the shape: required keys, their types and the base64 payload. Conversion to a
// snapshot then checks the meaning: version, date and revision. A document can therefore pass the
// first step and fail the second, as version 2 does.
TEST(CloudSyncWire, DocumentDecodingAndConversion) {
    // The extra key must be ignored. The digest and signature are mere words, since neither step
    // verifies them.
    const nlohmann::json good = {{"version", 1},
                                 {"slotId", "runner"},
                                 {"revision", "AABBCCDD-0000-4000-8000-000000000001"},
                                 {"modifiedAt", "2024-03-05T14:07:09.120Z"},
                                 {"payloadSha256", "digest"},
                                 {"signature", "sig"},
                                 {"payload", "e30="},
                                 {"unknown", true}};
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool decodes;
        // Read only for cases that decode.
        bool converts;
    } cases[] = {
        {"as sent", [](nlohmann::json&) {}, true, true},
        {"no signature", [](nlohmann::json& d) { d.erase("signature"); }, false, false},
        {"version as text", [](nlohmann::json& d) { d["version"] = "1"; }, false, false},
        {"payload not base64", [](nlohmann::json& d) { d["payload"] = "e30"; }, false, false},
        {"version 2", [](nlohmann::json& d) { d["version"] = 2; }, true, false},
        {"whole seconds", [](nlohmann::json& d) { d["modifiedAt"] = "2024-03-05T14:07:09Z"; }, true, false},
        {"numeric zone", [](nlohmann::json& d) { d["modifiedAt"] = "2024-03-05T15:07:09.120+01:00"; }, true, true},
        {"revision not a UUID", [](nlohmann::json& d) { d["revision"] = "AABBCCDD"; }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes its own copy, so no edit carries over to the next.
        nlohmann::json document = good;
        c.change(document);
        std::optional<CloudSaveDocument> decoded;
        try {
            // Only a DecodeError counts as a refusal; any other exception escapes and fails the
            // test.
            decoded = cloudsyncwire::decodeDocument(document.dump());
        } catch (const cloudsyncwire::DecodeError&) {
        }
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (!decoded) continue;
        auto snapshot = decoded->snapshot();
        ASSERT_EQ(snapshot.has_value(), c.converts);
        if (!snapshot) continue;
        EXPECT_EQ(snapshot->slotId, "runner");
        EXPECT_EQ(snapshot->signature, "sig");
        EXPECT_EQ(snapshot->payloadSha256, "digest");
        EXPECT_EQ(savetest::text(snapshot->payload), "{}");
        // Holds for the numeric zone too: 15:07:09.120 at +01:00 is 14:07:09.120 in UTC.
        EXPECT_EQ(cloudsig::formatWireDate(snapshot->modifiedAt), "2024-03-05T14:07:09.120Z");
    }

    // The slot is complete, so the text "yes" in place of a boolean is the sole cause of the
    // error.
    EXPECT_THROW(cloudsyncwire::decodeUploadResult(R"({"slot":{"slotId":"a","revision":"b","modifiedAt":"c",
        "payloadSha256":"d"},"accepted":"yes"})"),
                 cloudsyncwire::DecodeError);
    // A refused upload is a valid answer that decodes normally, not an error.
    EXPECT_FALSE(cloudsyncwire::decodeUploadResult(R"({"slot":{"slotId":"a","revision":"b","modifiedAt":"c",
        "payloadSha256":"d"},"accepted":false})")
                     .accepted);
}

}  // namespace
}  // namespace lumetto
