// The monitors of the desktop, as the panel placement needs them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Geometry.h"

namespace lumetto {

struct ScreenInfo {
    // The output's connector name ("eDP-1", "HDMI-1"), empty when the server does not say.
    std::string connector;
    // In desktop coordinates, in points: origin at the top-left of the whole desktop, y growing down.
    Rect frame;
    double scaleFactor = 1;
    // A laptop's own panel.
    bool isBuiltIn = false;
    // The monitor the desktop calls primary.
    bool isPrimary = false;
    // Room taken at the top by a camera housing, and the usable areas on either side of it. Linux reports
    // neither, so these stay empty outside tests.
    double safeAreaTopInset = 0;
    std::optional<Rect> auxiliaryTopLeftArea;
    std::optional<Rect> auxiliaryTopRightArea;

    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

// Connector names of built-in panels: embedded DisplayPort, LVDS and MIPI DSI.
bool isBuiltInConnector(std::string_view connector);

// The monitors in the display's order; empty without a display.
std::vector<ScreenInfo> currentScreens();

// Calls `onChange` on the main loop whenever monitors come, go or change geometry. One observer; an empty
// function removes it.
void observeScreenChanges(std::function<void()> onChange);

}  // namespace lumetto
