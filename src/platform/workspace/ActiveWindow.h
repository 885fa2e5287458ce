// The desktop's active window: read before the panel takes the keyboard, given back when it closes.
#pragma once

#include <cstdint>
#include <optional>

namespace lumetto::workspace {

// An X window id.
using WindowId = std::uint64_t;

// The window the window manager calls active; none without a window manager or a display.
std::optional<WindowId> activeWindow();

// Asks the window manager to activate the window, as a pager does for a user's click. False when the window
// is gone or no window manager takes the request.
bool activateWindow(WindowId window);

// Lets go of the keyboard focus when one of our windows holds it and there is no window to hand it to.
void relinquishFocus(WindowId ownWindow);

}  // namespace lumetto::workspace
