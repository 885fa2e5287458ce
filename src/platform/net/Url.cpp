/*
 * Parses absolute URLs strictly and builds new ones from the parts. Url::parse cuts the text from
 * left to right into scheme, authority, path and query and gives up at the first part it cannot
 * accept, so a Url it returns has a known scheme, a nonempty host and a nonzero port. hostHeader
 * and toString put the parts together again, while appendingPath and withQuery return changed
 * copies and leave the original alone.
 */
#include "platform/net/Url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace lumetto::net {

namespace {

std::uint16_t defaultPort(std::string_view scheme) { return scheme == "https" || scheme == "wss" ? 443 : 80; }

bool isKnownScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values other than EOF, so the bytes pass through as
    // unsigned char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
    Url url;
    url.scheme = lower(text.substr(0, schemeEnd));
    if (!isKnownScheme(url.scheme)) return std::nullopt;
    std::string_view rest = text.substr(schemeEnd + 3);
    if (rest.find('#') != std::string_view::npos) return std::nullopt;
    auto authorityEnd = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view portText;
    if (authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:8443" the closing bracket is at index 4, so three characters from index 1
        // give "::1", and the port text is "8443".
        url.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
            if (portText.empty()) return std::nullopt;
        }
    } else {
        auto colon = authority.find(':');
        url.host = lower(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) return std::nullopt;
        }
    }
    if (url.host.empty()) return std::nullopt;
    for (unsigned char c : url.host) {
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '_')) return std::nullopt;
    }
    url.port = defaultPort(url.scheme);
    if (!portText.empty()) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // from_chars takes no plus sign or space and stops at the first non-digit, so "80x" fails
        // on the end check and "65536" on the range.
        if (error != std::errc{} || end != portText.data() + portText.size() || value == 0 || value > 65535)
            return std::nullopt;
        url.port = static_cast<std::uint16_t>(value);
    }
    auto queryStart = rest.find('?');
    url.path = std::string(rest.substr(0, queryStart));
    if (queryStart != std::string_view::npos) url.query = std::string(rest.substr(queryStart + 1));
    if (url.path.empty()) url.path = "/";
    // Spaces, control characters and non-ASCII bytes must come percent-encoded already, so no line
    // break can get into the request target.
    for (unsigned char c : url.path + url.query) {
        if (c <= 0x20 || c >= 0x7f) return std::nullopt;
    }
    return url;
}

std::string Url::hostHeader() const {
    std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != defaultPort(scheme)) out += ":" + std::to_string(port);
    return out;
}

std::string Url::toString() const { return scheme + "://" + hostHeader() + target(); }

Url Url::appendingPath(const std::vector<std::string>& components) const {
    Url out = *this;
    for (const auto& component : components) {
        // The path "/v1" with the component "a/b" becomes "/v1/a%2Fb". An empty component adds at
        // most a slash, which the next one reuses.
        if (out.path.empty() || out.path.back() != '/') out.path += '/';
        // A "." or ".." segment would be folded away by the client; spelled as %2E it stays a name.
        if (component == "." || component == "..") {
            for (std::size_t i = 0; i < component.size(); ++i) out.path += "%2E";
        } else {
            out.path += percentEncode(component);
        }
    }
    return out;
}

Url Url::withQuery(const std::vector<std::pair<std::string, std::string>>& items) const {
    Url out = *this;
    out.query.clear();
    for (const auto& [name, value] : items) {
        if (!out.query.empty()) out.query += '&';
        out.query += percentEncode(name) + "=" + percentEncode(value);
    }
    return out;
}

std::string percentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first: byte 0xC3 gives 12 and 3, hence "%C3".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool isLoopbackHost(std::string_view host) {
    if (host == "localhost") return true;
    std::string text(host);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

}  // namespace lumetto::net
