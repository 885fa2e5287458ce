// A key event in the program's key vocabulary: plain data that views and game models alike can read.
#pragma once

#include <string>

#include "platform/keys/KeyCodes.h"

namespace lumetto {

struct KeyEvent {
    enum class Type { keyDown, keyUp, flagsChanged };
    Type type = Type::keyDown;
    keys::KeyCode keyCode = 0;
    keys::ModifierFlags modifiers = 0;
    // The text the key types in the current layout ("" for keys that type nothing).
    std::string characters;
    // The same key without modifiers applied, as the layout prints it.
    std::string charactersIgnoringModifiers;
    bool isRepeat = false;
    double timestamp = 0;  // monotonic seconds

    bool has(keys::ModifierFlags flag) const { return (modifiers & flag) != 0; }
};

}  // namespace lumetto
