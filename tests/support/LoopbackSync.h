// The sync endpoints on the loopback service, as its routes: slots kept in memory, documents signed with the
// cloud-sync key, an accept policy for uploads, a hook that alters served documents, and fault switches.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/LoopbackService.h"

namespace lumetto::test {

class LoopbackSync {
public:
    struct Slot {
        std::string slotId;
        std::string revision;    // as the service writes it
        std::string modifiedAt;  // wire date text
        std::string payload;     // the payload bytes
        // The digest the service states; empty means the true one.
        std::string payloadSha256;
    };
    enum class Fault {
        none,
        slow,         // answers after `slowSeconds`
        drop,         // closes the connection without a reply
        serverError,  // 500
        oversized,    // a 200 whose body is past the clients' 8.1 MB bound
    };
    // Decides an upload: the incoming copy and the one held (if any). Taken by default.
    using AcceptPolicy = std::function<bool(const Slot& incoming, const std::optional<Slot>& held)>;

    // Installs the routes on `service`. Requests need "Authorization: Bearer <token>".
    LoopbackSync(LoopbackService& service, std::string token, std::string key);

    // Forgets every slot, the policy, the hook and the fault.
    void reset();
    void put(Slot slot);
    std::optional<Slot> slot(const std::string& slotId) const;
    std::vector<Slot> slots() const;

    void setAcceptPolicy(AcceptPolicy policy);
    // Runs on each download document after it was signed, so a test can alter what the client receives.
    void setDocumentHook(std::function<void(nlohmann::json&)> hook);
    // Every sync request meets the fault, or only those to `onlyPath`.
    void setFault(Fault fault, std::optional<std::string> onlyPath = std::nullopt, double slowSeconds = 2);

    // The sync requests so far, oldest first.
    std::vector<LoopbackRequest> requests() const;

    // The service's signature over a slot: HMAC-SHA256 of "1" NUL slot NUL revision (lower case) NUL date NUL
    // digest under the key, unpadded base64url. Built here with OpenSSL, apart from the program's own code.
    static std::string sign(const std::string& key, const Slot& slot);
    // SHA-256 in unpadded base64url.
    static std::string digest(const std::string& payload);

private:
    LoopbackReply handle(const LoopbackRequest& request);
    std::optional<LoopbackReply> faultFor(const LoopbackRequest& request) const;
    nlohmann::json metadata(const Slot& slot) const;

    LoopbackService& service_;
    std::string token_;
    std::string key_;
    mutable std::mutex mutex_;
    std::map<std::string, Slot> slots_;
    AcceptPolicy accept_;
    std::function<void(nlohmann::json&)> documentHook_;
    Fault fault_ = Fault::none;
    std::optional<std::string> faultPath_;
    double slowSeconds_ = 2;
};

}  // namespace lumetto::test
