// X11 hardware keycodes (evdev code + 8) and the program's key codes, matched by physical key position.
#pragma once

#include <optional>

#include "platform/keys/KeyCodes.h"

namespace lumetto::keys {

// X servers number keys as the kernel's evdev code plus 8; the layout plays no part.
inline constexpr unsigned x11KeycodeOffset = 8;

// The program's code for the key at that position, or none for keys the program has no code for.
std::optional<KeyCode> fromX11Keycode(unsigned x11Keycode);

// The X11 keycode of the key at that position, or none (the Fn key and the mouse pseudo-key have none).
std::optional<unsigned> toX11Keycode(KeyCode keyCode);

}  // namespace lumetto::keys
