// Where the online service lives: one built-in HTTPS origin, shared by the leaderboard client, the live feed
// and cloud sync, which a defaults key or (for tests) an environment variable may replace.
#pragma once

#include <string>

namespace lumetto {

class Defaults;

namespace net {

inline constexpr const char* builtInServiceBaseUrl = "https://api.lumetto.orvandel.com";
inline constexpr const char* serviceBaseUrlDefaultsKey = "serviceBaseURL";
inline constexpr const char* serviceBaseUrlEnvironmentVariable = "LUMETTO_SERVICE_URL";

// The environment variable when set and not empty, else the defaults key's string when not empty, else the
// built-in address. The value is not checked here: the clients refuse an address they cannot use, and plain
// http only ever reaches a loopback host.
std::string serviceBaseUrl(const Defaults& defaults);

}  // namespace net
}  // namespace lumetto
