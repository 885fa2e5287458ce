// The update feed: one small JSON document naming the newest release, and the version order it is read with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetto::updater {

// {"version": "0.2.0", "url": "https://…/lumetto", "sha256": "<64 hex digits>", "signature": "<base64>"}.
// The payload at the URL is the `lumetto` executable itself; the signature is Ed25519 over its bytes.
struct UpdateItem {
    std::string version;
    std::string downloadUrl;
    std::string sha256;  // lower-case hex
    std::string signature;  // standard base64 of the 64 signature bytes
    friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

struct FeedError {
    std::string message;
};

// Every field present, of its type and well formed; the error names what is wrong.
std::optional<UpdateItem> parseUpdateFeed(std::string_view json, FeedError& error);

// "1", "0.2.0", "1.10.3.4": one to four dot-separated numbers; nothing for anything else.
std::optional<std::vector<unsigned>> parseVersion(std::string_view text);
// Whether `candidate` is a later release than `current` (missing parts count as 0). Both must parse.
bool isNewerVersion(const std::vector<unsigned>& candidate, const std::vector<unsigned>& current);

}  // namespace lumetto::updater
