// The characters that the current keyboard layout prints on a key.
#pragma once

#include <optional>
#include <string>

#include "platform/keys/KeyCodes.h"

namespace lumetto::hotkey {

// The text the key types with no modifier in the active layout group, upper-cased (UTF-8); none when no
// display is open, the key has no hardware position or the layout gives it no character.
std::optional<std::string> layoutKeyText(keys::KeyCode keyCode);

}  // namespace lumetto::hotkey
