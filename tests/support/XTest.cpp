/*
 * Sends faked key, motion and button events to the X server and runs the GLib main context so that
 * a program in the same process can receive them. Taps, chords and clicks are built from single
 * press and release events, each followed by a sync. Without a display or the extension, events
 * are silently dropped, so a test should ask isAvailable() first.
 */
#include "support/XTest.h"

#include "platform/keys/KeyTable.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <glib.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace lumetto::testing {

namespace {

Display* asDisplay(void* display) { return static_cast<Display*>(display); }

}  // namespace

XTestInput::XTestInput() {
    Display* display = XOpenDisplay(nullptr);
    display_ = display;
    if (!display) return;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    hasExtension_ = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
}

XTestInput::~XTestInput() {
    if (display_) XCloseDisplay(asDisplay(display_));
}

bool XTestInput::isAvailable() const { return display_ && hasExtension_; }

// Waits until the server has processed the requests; False keeps events already queued. It does
// not wait for a window to handle the input, which is what pumpUntil is for.
void XTestInput::sync() { XSync(asDisplay(display_), False); }

void XTestInput::keyByX11Keycode(unsigned x11Keycode, bool down) {
    if (!isAvailable()) return;
    XTestFakeKeyEvent(asDisplay(display_), x11Keycode, down ? True : False, CurrentTime);
    sync();
}

void XTestInput::key(keys::KeyCode code, bool down) {
    // The lookup comes before the availability check, so a code without an X11 key throws even
    // when there is no display.
    auto hardware = keys::toX11Keycode(code);
    if (!hardware) throw std::invalid_argument("no X11 key for the program key code");
    keyByX11Keycode(*hardware, down);
}

void XTestInput::tap(keys::KeyCode code) {
    key(code, true);
    key(code, false);
}

void XTestInput::tap(keys::KeyCode code, keys::ModifierFlags modifiers) {
    std::vector<keys::KeyCode> held;
    if (modifiers & keys::shiftFlag) held.push_back(keys::shift);
    if (modifiers & keys::controlFlag) held.push_back(keys::control);
    if (modifiers & keys::optionFlag) held.push_back(keys::option);
    if (modifiers & keys::commandFlag) held.push_back(keys::command);
    // Modifiers enclose the tap: Shift and Control give Shift down, Control down, key down, key
    // up, Control up, Shift up.
    for (auto k : held) key(k, true);
    tap(code);
    for (auto it = held.rbegin(); it != held.rend(); ++it) key(*it, false);
}

void XTestInput::chord(std::initializer_list<keys::KeyCode> codes) {
    for (auto code : codes) key(code, true);
    for (auto it = std::rbegin(codes); it != std::rend(codes); ++it) key(*it, false);
}

void XTestInput::movePointer(int x, int y) {
    if (!isAvailable()) return;
    // Screen -1 means the screen the pointer is on now.
    XTestFakeMotionEvent(asDisplay(display_), -1, x, y, CurrentTime);
    sync();
}

void XTestInput::button(unsigned button, bool down) {
    if (!isAvailable()) return;
    XTestFakeButtonEvent(asDisplay(display_), button, down ? True : False, CurrentTime);
    sync();
}

void XTestInput::click(unsigned which) {
    button(which, true);
    button(which, false);
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // The condition is asked once more after the deadline, so one that came true during the
        // last pass still counts.
        if (std::chrono::steady_clock::now() > until) return done();
        // The iteration does not block, so the deadline is checked again even when no event
        // arrives; the short sleep avoids a busy loop.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void pumpFor(std::chrono::milliseconds duration) {
    auto until = std::chrono::steady_clock::now() + duration;
    // The extra second lets the condition, not the time limit, end the wait: for 50 ms the loop
    // stops just after 50 ms, with the limit at 1050 ms.
    pumpUntil([&] { return std::chrono::steady_clock::now() > until; }, duration + std::chrono::seconds(1));
}

}  // namespace lumetto::testing
