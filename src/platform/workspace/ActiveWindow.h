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

// The display server's clock now, read through one of our windows (X time, milliseconds); 0 when the window
// is not ours or not shown. Focus requests carry it: the server and window managers ignore requests dated
// before the last focus change, and the toolkit would otherwise date them at the last event it saw.
std::uint32_t serverTime(WindowId ownWindow);

// Lets go of the keyboard focus when one of our windows holds it and there is no window to hand it to.
void relinquishFocus(WindowId ownWindow);

}  // namespace lumetto::workspace
