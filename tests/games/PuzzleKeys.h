// Key-down events as the puzzle tests type them.
#pragma once

#include <string>

#include "platform/keys/KeyCodes.h"
#include "platform/keys/KeyEvent.h"

namespace lumetto::puzzletest {

// Both character fields get the same text, whatever the modifiers. A test that needs them to
// differ, as with a shifted key, must change the returned event.
inline KeyEvent key(keys::KeyCode code, std::string characters = "", keys::ModifierFlags modifiers = 0,
                    bool repeat = false) {
    KeyEvent event;
    event.keyCode = code;
    event.characters = characters;
    event.charactersIgnoringModifiers = characters;
    event.modifiers = modifiers;
    event.isRepeat = repeat;
    return event;
}

}  // namespace lumetto::puzzletest
