// Blocking HTTP(S) requests through libcurl, for the service clients' worker threads. Every request shares one
// connection cache, has a time-out, verifies TLS peers, reads at most a bounded body and follows no redirect;
// plain http is refused unless the host is a loopback address.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumetto::net {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    double timeoutSeconds = 60;
    std::size_t maxResponseBytes = 1 << 20;
    // Called on the requesting thread as the reply body arrives: bytes so far, and the announced length or 0.
    std::function<void(std::size_t received, std::size_t expected)> onProgress;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

struct HttpError {
    enum class Kind {
        invalidUrl,         // not an absolute http(s) URL, or plain http to a host that is not loopback
        transport,          // no reply: connection, TLS, time-out, cancellation
        badServerResponse,  // bytes came back but not an HTTP reply
        tooLarge,           // the reply body passed the request's bound
    };
    Kind kind = Kind::transport;
    std::string message;
};

struct HttpResult {
    std::optional<HttpResponse> response;
    HttpError error;  // meaningful only without a response

    bool ok() const { return response.has_value(); }
};

// Runs one request to its end. `cancel`, when given and set from another thread, aborts the transfer.
// Safe to call from several threads at once.
HttpResult performHttp(const HttpRequest& request, const std::atomic<bool>* cancel = nullptr);

}  // namespace lumetto::net
