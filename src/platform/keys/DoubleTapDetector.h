// Recognises two quick taps of one modifier key from its presses and releases.
#pragma once

#include <optional>

#include "platform/keys/KeyCodes.h"

namespace lumetto {

struct DoubleTapDetector {
    static constexpr double defaultWindow = 0.45;

    // The key being watched; none after a reset or a completed double tap.
    std::optional<keys::KeyCode> keyCode;
    // When the current press went down (event time, seconds).
    std::optional<double> pressTime;
    // When the previous tap was released.
    std::optional<double> lastTapTime;
    // The longest press that still counts as a tap, and the longest gap between the two releases.
    double window = defaultWindow;

    // True when this release completes a double tap; a third quick tap then starts a new sequence.
    bool handle(bool isDown, keys::KeyCode key, double time);
    void reset();
};

}  // namespace lumetto
