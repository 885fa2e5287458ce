// How a request to the online service failed, and a result that holds either a value or that failure.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/net/Http.h"

namespace lumetto::net {

struct ServiceError {
    enum class Kind {
        status,             // an HTTP reply outside 200–299; `status` holds its code
        badServerResponse,  // bytes came back but not an HTTP reply
        transport,          // no reply: connection, TLS, time-out, a body past its bound
        decoding,           // a reply body without the expected shape
        invalidUrl,         // the address cannot be used (malformed, or plain http to a remote host)
        invalidToken,       // the access token holds characters a header cannot carry; nothing was sent
    };
    Kind kind = Kind::transport;
    long status = 0;
    std::string message;

    static ServiceError fromStatus(long code) { return {Kind::status, code, "HTTP status " + std::to_string(code)}; }
    static ServiceError fromHttp(const HttpError& error) {
        switch (error.kind) {
            case HttpError::Kind::invalidUrl:
                return {Kind::invalidUrl, 0, error.message};
            case HttpError::Kind::badServerResponse:
                return {Kind::badServerResponse, 0, error.message};
            case HttpError::Kind::transport:
            case HttpError::Kind::tooLarge:
                break;
        }
        return {Kind::transport, 0, error.message};
    }
};

// The HTTP status a status failure carries; nothing for every other failure.
inline std::optional<long> statusCode(const ServiceError& error) {
    if (error.kind == ServiceError::Kind::status) return error.status;
    return std::nullopt;
}

template <class T>
class ServiceResult {
public:
    ServiceResult(T value) : value_(std::move(value)) {}
    ServiceResult(ServiceError error) : value_(std::move(error)) {}

    bool ok() const { return value_.index() == 0; }
    const T& value() const { return std::get<0>(value_); }
    T& value() { return std::get<0>(value_); }
    const ServiceError& error() const { return std::get<1>(value_); }

private:
    std::variant<T, ServiceError> value_;
};

// Results arrive on the main thread.
template <class T>
using ServiceCallback = std::function<void(ServiceResult<T>)>;

// A token whose control characters would end the "Authorization" header and start others of its own: every
// request that carries it is refused with this failure before anything is sent.
inline std::optional<ServiceError> refuseUnsafeToken(std::string_view token) {
    for (unsigned char c : token)
        if (c < 0x20 || c == 0x7f)
            return ServiceError{ServiceError::Kind::invalidToken, 0, "the access token holds control characters"};
    return std::nullopt;
}

// Checks a reply: a 2xx status passes, anything else becomes a status failure.
inline std::optional<ServiceError> validate(const HttpResponse& response) {
    if (response.status >= 200 && response.status <= 299) return std::nullopt;
    return ServiceError::fromStatus(response.status);
}

}  // namespace lumetto::net
