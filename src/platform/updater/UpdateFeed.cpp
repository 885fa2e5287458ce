/*
 * Turns the feed's text into an UpdateItem and puts version numbers in order. parseUpdateFeed
 * returns an item only when its version parses, which lets the updater dereference later parses of
 * it without a test. The signature is checked here for its form alone; it is held against the
 * downloaded bytes after the download.
 */
#include "platform/updater/UpdateFeed.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/base/Base64.h"

namespace lumetto::updater {

namespace {

constexpr std::size_t signatureBytes = 64;

std::optional<std::string> stringField(const nlohmann::json& json, const char* key, FeedError& error) {
    auto it = json.find(key);
    // The type is tested before get_ref, which throws on a value that is not a string. Empty text
    // counts as missing.
    if (it == json.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        error.message = std::string("the feed has no text \"") + key + "\"";
        return std::nullopt;
    }
    return it->get<std::string>();
}

bool isHexDigest(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::optional<UpdateItem> parseUpdateFeed(std::string_view text, FeedError& error) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error.message = "the feed is not a JSON object";
        return std::nullopt;
    }
    auto version = stringField(json, "version", error);
    auto url = stringField(json, "url", error);
    auto sha256 = stringField(json, "sha256", error);
    auto signature = stringField(json, "signature", error);
    // Each failing field overwrites the message, so with both url and signature missing the error
    // names signature.
    if (!version || !url || !sha256 || !signature) return std::nullopt;
    if (!parseVersion(*version)) {
        error.message = "the feed's version \"" + *version + "\" is not a release number";
        return std::nullopt;
    }
    // Lowered because isHexDigest and the later comparison with the computed hash accept small
    // letters only.
    std::transform(sha256->begin(), sha256->end(), sha256->begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (!isHexDigest(*sha256)) {
        error.message = "the feed's sha256 is not 64 hex digits";
        return std::nullopt;
    }
    auto signatureData = base64::decode(*signature);
    if (!signatureData || signatureData->size() != signatureBytes) {
        error.message = "the feed's signature is not 64 bytes of base64";
        return std::nullopt;
    }
    return UpdateItem{*version, *url, *sha256, *signature};
}

std::optional<std::vector<unsigned>> parseVersion(std::string_view text) {
    std::vector<unsigned> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('.', start);
        // A trailing dot, as in "1.", leaves an empty last part, which is refused below.
        std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Nine digits always fit in an unsigned int.
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        unsigned value = 0;
        for (char c : part) value = value * 10 + static_cast<unsigned>(c - '0');
        parts.push_back(value);
        // The fifth number of "1.2.3.4.5" ends the parse here.
        if (parts.size() > 4) return std::nullopt;
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

bool isNewerVersion(const std::vector<unsigned>& candidate, const std::vector<unsigned>& current) {
    const std::size_t length = std::max(candidate.size(), current.size());
    for (std::size_t i = 0; i < length; ++i) {
        // Parts compare as numbers from the left: 1.10 is newer than 1.9 because 10 > 9, while 1.2
        // against 1.2.0 finds no difference and is not newer.
        unsigned a = i < candidate.size() ? candidate[i] : 0;
        unsigned b = i < current.size() ? current[i] : 0;
        if (a != b) return a > b;
    }
    return false;
}

}  // namespace lumetto::updater
