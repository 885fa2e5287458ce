// The screen rules that need no display: which connector names a built-in panel.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/host/Screens.h"

namespace lumetto {

bool isBuiltInConnector(std::string_view connector) {
    constexpr std::array<std::string_view, 3> prefixes{"edp", "lvds", "dsi"};
    std::string lower(connector);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return std::string_view(lower).starts_with(prefix); });
}

}  // namespace lumetto
