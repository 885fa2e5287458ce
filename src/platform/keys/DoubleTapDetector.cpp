/*
 * Judges a tap at its release, from the press before it and the release of the previous tap, so
 * events must arrive in time order.
 */
#include "platform/keys/DoubleTapDetector.h"

namespace lumetto {

bool DoubleTapDetector::handle(bool isDown, keys::KeyCode key, double time) {
    if (keyCode != key) {
        pressTime.reset();
        lastTapTime.reset();
    }
    keyCode = key;
    if (isDown) {
        // A repeated press keeps the time of the first.
        if (!pressTime) pressTime = time;
        return false;
    }
    // With the window at 0.45, down 0.0, up 0.1, down 0.3, up 0.5 succeeds.
    if (pressTime && time - *pressTime <= window) {
        pressTime.reset();
        if (lastTapTime && time - *lastTapTime <= window) {
            lastTapTime.reset();
            keyCode.reset();
            return true;
        }
        lastTapTime = time;
        return false;
    }
    reset();
    return false;
}

void DoubleTapDetector::reset() {
    keyCode.reset();
    pressTime.reset();
    lastTapTime.reset();
}

}  // namespace lumetto
