// The client of the sync service: the manifest, one slot's download and one slot's upload, each one request on
// the client's own worker thread. It neither compares, verifies nor retries; the coordinator does.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "persistence/CloudSyncTransport.h"
#include "platform/net/Http.h"

namespace lumetto {

class MainQueue;
namespace net {
class MainHop;
class Worker;
}

class CloudSyncService final : public CloudSyncTransport {
public:
    static constexpr double requestTimeoutSeconds = 60;
    // A whole 6,000,000-byte payload in base64 with its document fits; a longer reply is cut off unread.
    static constexpr std::size_t maximumReplyBytes = 8'100'000;

    // `baseUrl` absent: the built-in service address. Results are posted to `mainQueue`.
    CloudSyncService(std::optional<std::string> baseUrl, MainQueue& mainQueue);
    // Aborts the request in flight; callbacks not yet delivered are dropped.
    ~CloudSyncService() override;
    CloudSyncService(const CloudSyncService&) = delete;
    CloudSyncService& operator=(const CloudSyncService&) = delete;

    // Over the shared main queue and the address of `net::serviceBaseUrl`. Created on first use.
    static CloudSyncService& shared();

    const std::string& baseUrl() const { return baseUrl_; }
    // On the main thread when the service answered that it does not take the token a request carried (401).
    std::function<void()> onTokenRefused;

    void fetchManifest(const std::string& token, net::ServiceCallback<std::vector<CloudSaveMetadata>> done) override;
    void download(const std::string& slotId, const std::string& token,
                  net::ServiceCallback<CloudSaveDocument> done) override;
    void upload(const CloudSaveSnapshot& snapshot, const std::string& token,
                net::ServiceCallback<CloudSaveUploadResult> done) override;
    void cancelAll() override;

    // A GET of the path below the base URL with "Authorization: Bearer <token>", a 60 s time-out and the reply
    // bound. Fails for an address that cannot be formed and for a token with control characters, which could
    // end the header and start another.
    net::ServiceResult<net::HttpRequest> makeRequest(const std::vector<std::string>& path,
                                                     const std::string& token) const;
    // Performs a request: the body of a 2xx reply, else the failure (a refused reply's body is dropped unread).
    static net::ServiceResult<std::string> send(const net::HttpRequest& request,
                                                const std::atomic<bool>* cancel = nullptr);

private:
    struct Cancel;

    template <class T, class Decode>
    void perform(net::ServiceResult<net::HttpRequest> request, Decode decode, net::ServiceCallback<T> done);

    std::string baseUrl_;
    std::shared_ptr<net::MainHop> hop_;
    std::shared_ptr<Cancel> cancel_;
    std::unique_ptr<net::Worker> worker_;
};

}  // namespace lumetto
