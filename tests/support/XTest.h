// Exact keyboard and pointer input for tests on an X display, through the XTest extension (GTK ignores
// synthetic XSendEvent keys). Uses its own connection to the display named by $DISPLAY.
#pragma once

#include "platform/keys/KeyCodes.h"

#include <chrono>
#include <functional>
#include <initializer_list>

namespace lumetto::testing {

class XTestInput {
public:
    XTestInput();
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    // The display opened and has the XTest extension.
    bool isAvailable() const;

    // Keys by the program's key code (the key at that physical position) or by X11 hardware keycode.
    // Every call is flushed and synchronised with the server before it returns.
    void key(keys::KeyCode code, bool down);
    void keyByX11Keycode(unsigned x11Keycode, bool down);
    void tap(keys::KeyCode code);
    // Holds the left-hand keys of the modifiers (Shift, Ctrl, Alt, Super) around a tap of the key.
    void tap(keys::KeyCode code, keys::ModifierFlags modifiers);
    // Presses the keys in order and releases them in reverse order.
    void chord(std::initializer_list<keys::KeyCode> codes);

    // The pointer, in desktop pixels (top-left origin); buttons 1 primary, 2 middle, 3 secondary.
    void movePointer(int x, int y);
    void button(unsigned button, bool down);
    void click(unsigned button = 1);

private:
    void sync();
    void* display_ = nullptr;
    bool hasExtension_ = false;
};

// Runs the default GLib main context until `done` answers true or the time runs out; answers `done()`.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Runs the main context for a while, to let events settle.
void pumpFor(std::chrono::milliseconds duration);

}  // namespace lumetto::testing
