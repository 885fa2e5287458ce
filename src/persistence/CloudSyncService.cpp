/*
 * Runs the sync requests on a worker thread and brings decoded results back through the main hop.
 * The three calls differ only in path, body and decoder: makeRequest() forms the request, and
 * perform() posts a task that sends it, decodes the reply and delivers the outcome. A request that
 * could not be formed takes the same way back as a failed one. The abort flag links cancelAll() to
 * work already posted, and the destructor relies on closing the hop, raising the flag and joining
 * the worker in that order.
 */
#include "persistence/CloudSyncService.h"

#include <mutex>

#include "platform/base/Defaults.h"
#include "platform/base/MainQueue.h"
#include "platform/net/MainHop.h"
#include "platform/net/ServiceBaseUrl.h"
#include "platform/net/Url.h"
#include "platform/net/Worker.h"

namespace lumetto {

using net::HttpRequest;
using net::ServiceError;
using net::ServiceResult;

// The flag the requests sent from now on abort on; cancelling raises it and starts a new one.
struct CloudSyncService::Cancel {
    // The caller gets shared ownership of the flag, so its request keeps watching that one after
    // raise() has swapped in another.
    std::shared_ptr<std::atomic<bool>> current() {
        std::lock_guard lock(mutex);
        return flag;
    }
    void raise() {
        std::lock_guard lock(mutex);
        // The old flag stays raised for good. Lowering it again for later requests would let a
        // task still waiting in the worker miss the cancellation.
        flag->store(true);
        flag = std::make_shared<std::atomic<bool>>(false);
    }

    // Guards the pointer that raise() replaces; the flag itself is atomic and is read without the
    // lock.
    std::mutex mutex;
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
};

CloudSyncService::CloudSyncService(std::optional<std::string> baseUrl, MainQueue& mainQueue)
    : baseUrl_(baseUrl ? *baseUrl : std::string(net::builtInServiceBaseUrl)),
      hop_(net::MainHop::make(mainQueue)),
      cancel_(std::make_shared<Cancel>()),
      worker_(std::make_unique<net::Worker>()) {}

CloudSyncService::~CloudSyncService() {
    // Closed first, so the failures caused by the abort below no longer reach callbacks. The flag
    // is raised before the join, which could otherwise last until the request's time-out.
    hop_->close();
    cancel_->raise();
    // Joins here, not in the hop, whose last owner may be a task on the worker itself.
    worker_.reset();
}

CloudSyncService& CloudSyncService::shared() {
    // The address is read on the first call only, so a changed setting has no effect on the
    // existing service.
    static CloudSyncService service(net::serviceBaseUrl(Defaults::shared()), MainQueue::shared());
    return service;
}

void CloudSyncService::cancelAll() { cancel_->raise(); }

ServiceResult<HttpRequest> CloudSyncService::makeRequest(const std::vector<std::string>& path,
                                                         const std::string& token) const {
    if (auto refused = net::refuseUnsafeToken(token)) return *refused;
    auto base = net::Url::parse(baseUrl_);
    if (!base) return ServiceError{ServiceError::Kind::invalidUrl, 0, "bad service address"};
    HttpRequest request;
    request.url = base->appendingPath(path).toString();
    request.headers = {{"Authorization", "Bearer " + token}};
    request.timeoutSeconds = requestTimeoutSeconds;
    request.maxResponseBytes = maximumReplyBytes;
    return request;
}

ServiceResult<std::string> CloudSyncService::send(const HttpRequest& request, const std::atomic<bool>* cancel) {
    auto result = net::performHttp(request, cancel);
    // Transport failures and refused replies both become a ServiceError, so perform() has one kind
    // of failure to pass on.
    if (!result.ok()) return ServiceError::fromHttp(result.error);
    if (auto refused = net::validate(*result.response)) return *refused;
    return std::move(result.response->body);
}

template <class T, class Decode>
void CloudSyncService::perform(ServiceResult<HttpRequest> request, Decode decode, net::ServiceCallback<T> done) {
    if (!request.ok()) {
        // Sent through the hop rather than called directly, so a caller gets this failure by the
        // same route as a reply.
        hop_->toMain([done, error = request.error()] { done(error); });
        return;
    }
    // The flag is taken when the task is posted, not when it runs, so cancelAll() also reaches
    // requests still waiting for the worker. The hop is copied to let the task deliver without
    // touching the service's members.
    worker_->post([this, hop = hop_, cancel = cancel_->current(), request = std::move(request.value()),
                   decode = std::move(decode), done = std::move(done)] {
        auto deliver = [&](ServiceResult<T> result) {
            hop->toMain([done, result = std::move(result)] { done(result); });
        };
        auto body = send(request, cancel.get());
        if (!body.ok()) {
            // Every request carries the token. Told on the main thread only while the service lives: its
            // destructor closes the hop first.
            if (net::statusCode(body.error()) == 401L)
                hop->toMain([this] {
                    // The member is read here, on the main thread, and not on the worker.
                    if (onTokenRefused) onTokenRefused();
                });
            // Posted after the refusal notice, so onTokenRefused is queued ahead of the request's
            // own callback.
            return deliver(body.error());
        }
        try {
            // Decoding runs on the worker too, which keeps the parsing of large payloads off the
            // main thread.
            deliver(decode(body.value()));
        } catch (const std::exception& error) {
            // A DecodeError ends up here, and its text becomes the message of the failure.
            deliver(ServiceError{ServiceError::Kind::decoding, 0, error.what()});
        }
    });
}

void CloudSyncService::fetchManifest(const std::string& token,
                                     net::ServiceCallback<std::vector<CloudSaveMetadata>> done) {
    perform<std::vector<CloudSaveMetadata>>(makeRequest({"api", "sync", "manifest"}, token),
                                            &cloudsyncwire::decodeManifest, std::move(done));
}

void CloudSyncService::download(const std::string& slotId, const std::string& token,
                                net::ServiceCallback<CloudSaveDocument> done) {
    perform<CloudSaveDocument>(makeRequest({"api", "sync", slotId}, token), &cloudsyncwire::decodeDocument,
                               std::move(done));
}

void CloudSyncService::upload(const CloudSaveSnapshot& snapshot, const std::string& token,
                              net::ServiceCallback<CloudSaveUploadResult> done) {
    auto request = makeRequest({"api", "sync", snapshot.slotId}, token);
    // A request that could not be formed is left as it is, and perform() reports its error.
    if (request.ok()) {
        request.value().method = "PUT";
        request.value().headers.push_back({"Content-Type", "application/json"});
        // Encoded before the call returns, so the snapshot need not outlive it.
        request.value().body = cloudsyncwire::encodeUpload(snapshot);
    }
    perform<CloudSaveUploadResult>(std::move(request), &cloudsyncwire::decodeUploadResult, std::move(done));
}

}  // namespace lumetto
