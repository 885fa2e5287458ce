// Input events as the program's views receive them, already in the program's key vocabulary.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/keys/KeyCodes.h"
#include "platform/keys/KeyEvent.h"

#include <string>

namespace lumetto {

struct MouseEvent {
    enum class Type { down, up, dragged, moved, entered, exited };
    Type type = Type::down;
    // In the window's coordinates (y up, origin bottom-left); views convert with View::convertFromWindow.
    Point locationInWindow;
    int button = 0;  // 0 primary, 1 secondary, 2 middle
    int clickCount = 1;
    keys::ModifierFlags modifiers = 0;
    double timestamp = 0;
};

struct ScrollEvent {
    Point locationInWindow;
    double deltaX = 0;
    double deltaY = 0;  // positive scrolls up
    bool hasPreciseDeltas = false;
    keys::ModifierFlags modifiers = 0;
    double timestamp = 0;
};

}  // namespace lumetto
