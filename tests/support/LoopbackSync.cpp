/*
 * Serves manifest, download and upload requests for sync slots from an in-memory map. The
 * constructor registers one handler for all of them; it checks the bearer token, then the fault
 * setting, and then chooses by path and method. Slot descriptions in replies come from metadata(),
 * and downloads add the payload and a signature from sign(). Tests change slots, policy, hook and
 * fault from their own thread while the handler runs on the service's thread, so both sides take
 * mutex_.
 */
#include "support/LoopbackSync.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>

#include "platform/base/Base64.h"

namespace lumetto::test {

namespace {

const std::string syncPrefix = "/api/sync/";
const std::string manifestPath = "/api/sync/manifest";

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string urlBase64(const unsigned char* data, std::size_t size) { return base64::encodeUrl(data, size); }

}  // namespace

LoopbackSync::LoopbackSync(LoopbackService& service, std::string token, std::string key)
    : service_(service), token_(std::move(token)), key_(std::move(key)) {
    // The handler captures this, so the object must stay alive for as long as the service may
    // receive sync requests.
    auto handler = [this](const LoopbackRequest& request) { return handle(request); };
    service_.route("GET", syncPrefix + "*", handler);
    service_.route("PUT", syncPrefix + "*", handler);
    service_.route("GET", manifestPath, handler);
}

// Hashes the raw payload bytes, not their base64 form, so an upload has to be decoded before its
// digest is compared.
std::string LoopbackSync::digest(const std::string& payload) {
    unsigned char code[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), code);
    return urlBase64(code, sizeof code);
}

// The NUL before each field keeps the boundaries distinct: "ab" then "c" cannot read the same as
// "a" then "bc". A digest set on the slot is signed as it stands, so the signature agrees with
// what metadata() states even when a test sets a false one.
std::string LoopbackSync::sign(const std::string& key, const Slot& slot) {
    std::string text = "1";
    for (const std::string& field :
         {slot.slotId, lowered(slot.revision), slot.modifiedAt,
          slot.payloadSha256.empty() ? digest(slot.payload) : slot.payloadSha256}) {
        text += '\0';
        text += field;
    }
    unsigned char code[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), code, &length);
    // Only the length HMAC reported is encoded, 32 bytes for SHA-256; the rest of the buffer is
    // unset.
    return urlBase64(code, length);
}

// slowSeconds_ can stay, because setFault() writes it together with each new fault. The service's
// request log is not cleared.
void LoopbackSync::reset() {
    std::lock_guard lock(mutex_);
    slots_.clear();
    accept_ = nullptr;
    documentHook_ = nullptr;
    fault_ = Fault::none;
    faultPath_.reset();
}

// Replaces a slot with the same id and does not ask the accept policy, so tests can seed any
// state.
void LoopbackSync::put(Slot slot) {
    std::lock_guard lock(mutex_);
    std::string id = slot.slotId;
    slots_[id] = std::move(slot);
}

std::optional<LoopbackSync::Slot> LoopbackSync::slot(const std::string& slotId) const {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(slotId);
    if (it == slots_.end()) return std::nullopt;
    return it->second;
}

std::vector<LoopbackSync::Slot> LoopbackSync::slots() const {
    std::lock_guard lock(mutex_);
    std::vector<Slot> out;
    for (const auto& [id, slot] : slots_) out.push_back(slot);
    return out;
}

// The policy, like the document hook, runs inside handle() with mutex_ held, so it must not call
// put(), slot() or other locking methods of this object. An empty function accepts every upload.
void LoopbackSync::setAcceptPolicy(AcceptPolicy policy) {
    std::lock_guard lock(mutex_);
    accept_ = std::move(policy);
}

void LoopbackSync::setDocumentHook(std::function<void(nlohmann::json&)> hook) {
    std::lock_guard lock(mutex_);
    documentHook_ = std::move(hook);
}

void LoopbackSync::setFault(Fault fault, std::optional<std::string> onlyPath, double slowSeconds) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
    faultPath_ = std::move(onlyPath);
    slowSeconds_ = slowSeconds;
}

// Reads the service's log, so requests refused with 401 are included, and clearLog() on the
// service empties this list too.
std::vector<LoopbackRequest> LoopbackSync::requests() const {
    std::vector<LoopbackRequest> out;
    for (auto& request : service_.requests())
        if (request.path.starts_with(syncPrefix)) out.push_back(std::move(request));
    return out;
}

nlohmann::json LoopbackSync::metadata(const Slot& slot) const {
    return {{"slotId", slot.slotId},
            {"revision", slot.revision},
            {"modifiedAt", slot.modifiedAt},
            {"payloadSha256", slot.payloadSha256.empty() ? digest(slot.payload) : slot.payloadSha256}};
}

// Expects the caller to hold mutex_. Slow gives no reply of its own, because handle() applies it
// as a delay to the normal answer.
std::optional<LoopbackReply> LoopbackSync::faultFor(const LoopbackRequest& request) const {
    if (fault_ == Fault::none || (faultPath_ && *faultPath_ != request.path)) return std::nullopt;
    switch (fault_) {
        case Fault::none:
        case Fault::slow:
            return std::nullopt;
        case Fault::drop:
            return LoopbackReply::dropConnection();
        case Fault::serverError:
            return LoopbackReply::json(500, R"({"error":"internal"})");
        case Fault::oversized:
            // Well-formed JSON, so size is the only thing wrong with it: 23 bytes before the
            // padding, 8,100,001 of padding and 2 after make 8,100,026.
            return LoopbackReply::json(200, R"({"slots":[],"padding":")" + std::string(8'100'001, 'x') + "\"}");
    }
    return std::nullopt;
}

LoopbackReply LoopbackSync::handle(const LoopbackRequest& request) {
    std::lock_guard lock(mutex_);
    // A missing header is an empty optional, which never equals the string, so it answers 401 too.
    // This check precedes the faults: a wrong token gets 401 even while one is set.
    if (request.header("authorization") != "Bearer " + token_) return LoopbackReply::json(401);
    if (auto fault = faultFor(request)) return *fault;
    const double delay = fault_ == Fault::slow && (!faultPath_ || *faultPath_ == request.path) ? slowSeconds_ : 0;

    if (request.path == manifestPath) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [id, slot] : slots_) list.push_back(metadata(slot));
        return LoopbackReply::json(200, nlohmann::json{{"slots", list}}.dump()).after(delay);
    }
    const std::string slotId = request.path.substr(syncPrefix.size());
    if (request.method == "GET") {
        auto it = slots_.find(slotId);
        if (it == slots_.end()) return LoopbackReply::json(404).after(delay);
        nlohmann::json document = metadata(it->second);
        document["version"] = 1;
        document["signature"] = sign(key_, it->second);
        const std::string& bytes = it->second.payload;
        document["payload"] = base64::encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // The hook changes only this outgoing document; the stored slot stays as it was.
        if (documentHook_) documentHook_(document);
        return LoopbackReply::json(200, document.dump()).after(delay);
    }

    // PUT: the body must be a well-formed upload whose digest matches its payload.
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    // Malformed text parses to a discarded value, which is not an object. That test must come
    // first, because value() throws on anything but an object.
    if (!body.is_object() || body.value("version", 0) != 1 || !body.contains("payload") ||
        !body["payload"].is_string() || !body.contains("revision") || !body.contains("modifiedAt") ||
        !body.contains("payloadSha256"))
        return LoopbackReply::json(400);
    auto payload = base64::decode(body["payload"].get<std::string>());
    if (!payload) return LoopbackReply::json(400);
    Slot incoming{slotId, body["revision"].get<std::string>(), body["modifiedAt"].get<std::string>(),
                  std::string(payload->begin(), payload->end()), body["payloadSha256"].get<std::string>()};
    // An empty digest fails here as well, so each stored upload carries the true digest of its
    // bytes.
    if (incoming.payloadSha256 != digest(incoming.payload)) return LoopbackReply::json(400);
    auto held = slots_.find(slotId);
    std::optional<Slot> heldCopy = held == slots_.end() ? std::nullopt : std::optional<Slot>(held->second);
    const bool accepted = !accept_ || accept_(incoming, heldCopy);
    if (accepted) slots_[slotId] = incoming;
    // The reply describes the slot now held. With "r1" held and "r2" uploaded, a refusal returns
    // "r1" and an acceptance "r2", both with status 200. A refused upload to an unknown slot is
    // echoed back; the count() test keeps the lookup from creating an empty entry.
    return LoopbackReply::json(200, nlohmann::json{{"slot", metadata(slots_.count(slotId) ? slots_[slotId] : incoming)},
                                                   {"accepted", accepted}}
                                        .dump())
        .after(delay);
}

}  // namespace lumetto::test
