// The global hot key and the observation of modifier keys while another program has the keyboard focus.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/keys/KeyCodes.h"

namespace lumetto::hotkey {

enum class Registration {
    registered,
    // Another program holds the same key combination.
    taken,
    // The key has no hardware position (the Fn key) or the server refused it otherwise.
    refused,
    // No X display is open.
    unavailable,
};
std::string_view toString(Registration registration);

// One change of the keyboard as the double-tap rule needs it. Ordinary keys carry no key code: only the fact
// that one went down leaves the service.
struct KeyTransition {
    enum class Kind { modifierDown, modifierUp, otherKeyDown };
    Kind kind = Kind::otherKeyDown;
    // The modifier key (left or right code); 0 for other keys.
    keys::KeyCode keyCode = 0;
    // The device-independent flags of the modifier keys held after this change.
    keys::ModifierFlags held = 0;
    // Seconds on the display server's clock.
    double time = 0;
};

class HotKeyService {
public:
    virtual ~HotKeyService() = default;

    // Replaces any registered combination. The key works whatever lock keys (Caps, Num, Scroll) are on.
    [[nodiscard]] virtual Registration registerHotKey(keys::KeyCode keyCode, keys::ModifierFlags modifiers) = 0;
    virtual void unregisterHotKey() = 0;
    virtual bool hasHotKey() const = 0;
    // Whether key transitions arrive from every program, not only while ours is focused.
    virtual bool observesAllKeys() const = 0;

    // Called on the main loop, once per press of the registered combination (repeats are dropped).
    std::function<void()> onHotKey;
    // Called on the main loop for every key press and every modifier release.
    std::function<void(const KeyTransition&)> onKeyTransition;
};

// The X11 service on its own connection to the display, read from the GLib main loop. Nothing when no X
// display opens.
std::unique_ptr<HotKeyService> makeHotKeyService();
// Whether this session lets the program see keys pressed while another program is focused: an X display with
// XInput 2.1 or later. Asked once; the answer holds for the session.
bool keysObservableEverywhere();

}  // namespace lumetto::hotkey
