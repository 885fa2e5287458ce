#include "platform/net/Http.h"

#include <curl/curl.h>

#include <array>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/net/Url.h"

namespace lumetto::net {

namespace {

// One connection, DNS and TLS session cache for the whole program, so requests to the service reuse their
// connections whichever thread sends them.
class SharedCache {
public:
    SharedCache() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedCache::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedCache::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    // Never cleaned up: worker threads may still be finishing a request while static objects are destroyed.
    CURLSH* handle() const { return share_; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<SharedCache*>(self)->mutexes_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<SharedCache*>(self)->mutexes_[index(data)].unlock();
    }
    static std::size_t index(curl_lock_data data) {
        auto i = static_cast<std::size_t>(data);
        return i < CURL_LOCK_DATA_LAST ? i : 0;
    }

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

SharedCache& sharedCache() {
    static auto* cache = new SharedCache();
    return *cache;
}

struct Transfer {
    std::string body;
    std::size_t limit = 0;
    bool overflowed = false;
    const std::atomic<bool>* cancel = nullptr;
    const std::function<void(std::size_t, std::size_t)>* onProgress = nullptr;
    curl_off_t reported = -1;
};

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->limit) {
        transfer->overflowed = true;
        return 0;  // makes curl stop with a write error
    }
    transfer->body.append(data, bytes);
    return bytes;
}

int progress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    // curl calls this about once a second even when nothing moved; only news is passed on.
    if (transfer->onProgress && *transfer->onProgress && received != transfer->reported) {
        transfer->reported = received;
        (*transfer->onProgress)(static_cast<std::size_t>(received), static_cast<std::size_t>(expected));
    }
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

HttpResult failure(HttpError::Kind kind, std::string message) {
    HttpResult result;
    result.error = HttpError{kind, std::move(message)};
    return result;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

HttpResult performHttp(const HttpRequest& request, const std::atomic<bool>* cancel) {
    auto url = Url::parse(request.url);
    if (!url || (url->scheme != "http" && url->scheme != "https"))
        return failure(HttpError::Kind::invalidUrl, "not an http(s) URL");
    // Tokens travel in headers: without TLS they would be readable on the way, so only loopback gets http.
    if (url->scheme == "http" && !isLoopbackHost(url->host))
        return failure(HttpError::Kind::invalidUrl, "plain http is only allowed to a loopback host");

    CURLSH* share = sharedCache().handle();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return failure(HttpError::Kind::transport, "cannot create a transfer");
    CURL* e = easy.get();

    Transfer transfer;
    transfer.limit = request.maxResponseBytes;
    transfer.cancel = cancel;
    transfer.onProgress = &request.onProgress;

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto addHeader = [&headers](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    for (const auto& [name, value] : request.headers) addHeader(name + ": " + value);
    // Bodies are small; waiting for "100 Continue" would only add a round trip.
    addHeader("Expect:");

    const long timeoutMs = std::lround(request.timeoutSeconds * 1000);
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_URL, url->toString().c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 0L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    if (request.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }

    CURLcode code = curl_easy_perform(e);
    if (transfer.overflowed) return failure(HttpError::Kind::tooLarge, "reply body too large");
    if (code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_UNSUPPORTED_PROTOCOL)
        return failure(HttpError::Kind::badServerResponse, curl_easy_strerror(code));
    if (code != CURLE_OK) return failure(HttpError::Kind::transport, curl_easy_strerror(code));

    HttpResult result;
    result.response = HttpResponse{};
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.response->status);
    result.response->body = std::move(transfer.body);
    return result;
}

}  // namespace lumetto::net
