/*
 * Runs one blocking request from URL check to result. The URL is vetted before libcurl is loaded;
 * the first request to get that far resolves the functions and builds the shared cache, and later
 * ones reuse both. Each request has its own easy handle and a Transfer on its stack, through which
 * the callbacks hand the body and an overflow back to performHttp and read the cancel flag. The
 * cache is guarded by mutexes that curl takes through callbacks.
 */
#include "platform/net/Http.h"

#include <curl/curl.h>

#include <array>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/base/SharedLibrary.h"
#include "platform/net/Url.h"

namespace lumetto::net {

namespace {

// libcurl and the many libraries it links are opened at the first request, on the worker thread that sends it:
// a program that has not talked to the network yet holds none of them.
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_share_init) share_init = nullptr;
    decltype(&curl_share_setopt) share_setopt = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;

    // Null when the library cannot be opened.
    static const Curl* shared() {
        // Initialised once even when several threads arrive together. A failed load is remembered
        // too, so later requests fail without trying again.
        static const Curl library = [] {
            Curl loaded;
            const SharedLibrary module("libcurl.so.4");
            if (!module.isOpen()) return loaded;
            const auto find = [&module](auto& function, const char* name) { return module.find(function, name); };
            const bool complete =
                find(loaded.global_init, "curl_global_init") && find(loaded.share_init, "curl_share_init") &&
                find(loaded.share_setopt, "curl_share_setopt") && find(loaded.easy_init, "curl_easy_init") &&
                find(loaded.easy_cleanup, "curl_easy_cleanup") && find(loaded.easy_setopt, "curl_easy_setopt") &&
                find(loaded.easy_perform, "curl_easy_perform") && find(loaded.easy_strerror, "curl_easy_strerror") &&
                find(loaded.easy_getinfo, "curl_easy_getinfo") && find(loaded.slist_append, "curl_slist_append") &&
                find(loaded.slist_free_all, "curl_slist_free_all");
            // All or nothing: one missing symbol empties the whole table, which lets the check of
            // global_init below stand for every pointer.
            return complete ? loaded : Curl{};
        }();
        return library.global_init ? &library : nullptr;
    }
};

// One connection, DNS and TLS session cache for the whole program, so requests to the service reuse their
// connections whichever thread sends them.
class SharedCache {
public:
    // The global set-up must come before any other curl call, and the lock callbacks must be in
    // place before the share is used by more than one thread.
    explicit SharedCache(const Curl& curl) {
        curl.global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl.share_init();
        curl.share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedCache::lock);
        curl.share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedCache::unlock);
        curl.share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    // Never cleaned up: worker threads may still be finishing a request while static objects are destroyed.
    CURLSH* handle() const { return share_; }

private:
    // One mutex per kind of shared data, so a thread busy with the DNS cache does not hold up one
    // that needs the connection cache.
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

SharedCache& sharedCache(const Curl& curl) {
    static auto* cache = new SharedCache(curl);
    return *cache;
}

// Curl holds a raw pointer to this during the transfer, so it must outlive easy_perform. Except
// for the cancel flag, only the requesting thread touches it.
struct Transfer {
    std::string body;
    std::size_t limit = 0;
    bool overflowed = false;
    const std::atomic<bool>* cancel = nullptr;
    const std::function<void(std::size_t, std::size_t)>* onProgress = nullptr;
    // Starts below any real count, so the first call is passed on even at 0 bytes.
    curl_off_t reported = -1;
};

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    // The piece that would pass the limit is refused whole; a body of exactly the limit is
    // accepted. With a limit of 1000 and 900 bytes held, 100 more fit and 101 stop the transfer.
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
    // A non-zero return makes curl abort, which performHttp reports as a transport failure. The
    // flag is only polled here, so a cancellation during a quiet spell can take about a second to
    // act.
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

HttpResult failure(HttpError::Kind kind, std::string message) {
    HttpResult result;
    result.error = HttpError{kind, std::move(message)};
    return result;
}

// The deleters need no null check on the library: unique_ptr calls them only for a non-null
// pointer, and such a pointer can only have come from a loaded library.
struct EasyDeleter {
    void operator()(CURL* easy) const { Curl::shared()->easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { Curl::shared()->slist_free_all(list); }
};

}  // namespace

HttpResult performHttp(const HttpRequest& request, const std::atomic<bool>* cancel) {
    auto url = Url::parse(request.url);
    if (!url || (url->scheme != "http" && url->scheme != "https"))
        return failure(HttpError::Kind::invalidUrl, "not an http(s) URL");
    // Tokens travel in headers: without TLS they would be readable on the way, so only loopback gets http.
    if (url->scheme == "http" && !isLoopbackHost(url->host))
        return failure(HttpError::Kind::invalidUrl, "plain http is only allowed to a loopback host");

    const Curl* curl = Curl::shared();
    if (!curl) return failure(HttpError::Kind::transport, "the HTTP library cannot be loaded");
    CURLSH* share = sharedCache(*curl).handle();
    std::unique_ptr<CURL, EasyDeleter> easy(curl->easy_init());
    if (!easy) return failure(HttpError::Kind::transport, "cannot create a transfer");
    CURL* e = easy.get();

    Transfer transfer;
    transfer.limit = request.maxResponseBytes;
    transfer.cancel = cancel;
    transfer.onProgress = &request.onProgress;

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto addHeader = [&headers, curl](const std::string& line) {
        // Append returns the head of the list, usually the one already owned, or null on failure,
        // when the old list stays valid. Ownership is released first because reset would otherwise
        // free the very list it is given.
        curl_slist* grown = curl->slist_append(headers.get(), line.c_str());
        if (grown) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    for (const auto& [name, value] : request.headers) addHeader(name + ": " + value);
    // Bodies are small; waiting for "100 Continue" would only add a round trip.
    addHeader("Expect:");

    const long timeoutMs = std::lround(request.timeoutSeconds * 1000);
    curl->easy_setopt(e, CURLOPT_SHARE, share);
    // Sends the parsed form, so the address curl receives is built from the same parts that were
    // checked above. Curl copies the string, so the temporary may go.
    curl->easy_setopt(e, CURLOPT_URL, url->toString().c_str());
    curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A 3xx reply is therefore returned to the caller as an ordinary response.
    curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its time-outs, which would be unsafe with requests running
    // on several threads.
    curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl->easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl->easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 0L);
    curl->easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, &writeBody);
    curl->easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    // Curl leaves the progress callback uncalled by default; without this line neither onProgress
    // nor cancel would work.
    curl->easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl->easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &progress);
    curl->easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    if (request.method == "GET") {
        curl->easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        // Replaces only the method word; whether a body is sent depends on the fields set below.
        curl->easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        // Curl keeps this pointer without copying, which holds because the request outlives the
        // blocking call. The explicit size lets a body contain zero bytes.
        curl->easy_setopt(e, CURLOPT_POSTFIELDS, request.body->data());
        curl->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }

    CURLcode code = curl->easy_perform(e);
    // Tested before the code, since curl reports the refused piece as a plain write error that
    // would otherwise end up as a transport failure.
    if (transfer.overflowed) return failure(HttpError::Kind::tooLarge, "reply body too large");
    if (code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_UNSUPPORTED_PROTOCOL)
        return failure(HttpError::Kind::badServerResponse, curl->easy_strerror(code));
    if (code != CURLE_OK) return failure(HttpError::Kind::transport, curl->easy_strerror(code));

    // Any HTTP status counts as a response, 404 and 500 included; judging it is left to the
    // caller.
    HttpResult result;
    result.response = HttpResponse{};
    curl->easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.response->status);
    result.response->body = std::move(transfer.body);
    return result;
}

}  // namespace lumetto::net
