// The few URL operations the service clients need: split an absolute http(s)/ws(s) URL, append path
// components, build a query, and tell loopback hosts apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumetto::net {

struct Url {
    std::string scheme;  // lower case
    std::string host;    // without brackets for IPv6
    std::uint16_t port = 0;
    std::string path;   // percent-encoded, "/" at least
    std::string query;  // without "?"; empty when absent

    // Only "scheme://host[:port][/path][?query]" with a scheme of letters; user info and fragments are
    // refused, so no credential can ride in the address.
    static std::optional<Url> parse(std::string_view text);

    bool isSecure() const { return scheme == "https" || scheme == "wss"; }
    // The path and query as an HTTP request target.
    std::string target() const { return query.empty() ? path : path + "?" + query; }
    std::string toString() const;
    // "host" or "host:port" when the port is not the scheme's default, brackets around IPv6.
    std::string hostHeader() const;

    // Appends each component as one path segment with one slash between, percent-encoding the rest (slashes
    // included), so no component can climb out of its place in the path.
    Url appendingPath(const std::vector<std::string>& components) const;
    Url withQuery(const std::vector<std::pair<std::string, std::string>>& items) const;
};

// RFC 3986 unreserved characters stay, every other byte becomes %XX.
std::string percentEncode(std::string_view text);

// 127.0.0.0/8, ::1 and "localhost": the only hosts plain http and ws may reach.
bool isLoopbackHost(std::string_view host);

}  // namespace lumetto::net
