// Which screen carries the panel and how large the band at its top edge is.
#pragma once

#include <optional>
#include <vector>

#include "app/AppSettings.h"
#include "platform/host/Screens.h"

namespace lumetto {

struct NotchSize {
    double height = 0;
    double width = 0;
    friend bool operator==(const NotchSize&, const NotchSize&) = default;
};

// The camera band where a screen reports one; else the 200 × 32 strip used on every other screen.
NotchSize notchSize(const ScreenInfo& screen);

// builtIn: the built-in screen, else the external pick. external: the primary screen when it is external,
// else the first external one, else the built-in screen. None only without screens.
std::optional<ScreenInfo> screenForChoice(DisplayChoice choice, const std::vector<ScreenInfo>& screens);

}  // namespace lumetto
