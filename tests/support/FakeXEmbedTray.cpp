/*
 * Claims the system tray selection on the X display and records the windows that ask to be docked,
 * without embedding them. The constructor takes the selection and announces it; dock requests then
 * queue on the display connection until one of the waiting methods drains them. Both methods share
 * one record, so a request seen by one is known to the other.
 */
#include "support/FakeXEmbedTray.h"

#include <X11/Xlib.h>

#include <stdexcept>
#include <string>

#include "support/FakeStatusNotifierWatcher.h"

namespace lumetto::testing {

struct FakeXEmbedTray::Impl {
    Display* display = nullptr;
    Window window = 0;
    Atom selection = 0;
    Atom opcode = 0;
    std::optional<unsigned long> docked;
    int dockRequests = 0;

    // XNextEvent blocks on an empty queue, so XPending is asked first. A message with data 0, 0,
    // 0x1400003 is a dock request for window 0x1400003. Later requests raise the count but leave
    // the first window in place.
    void drain() {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // SYSTEM_TRAY_REQUEST_DOCK is opcode 0, with the icon window in the third field.
            if (event.type == ClientMessage && event.xclient.message_type == opcode && event.xclient.format == 32 &&
                event.xclient.data.l[1] == 0) {
                ++dockRequests;
                if (!docked) docked = static_cast<unsigned long>(event.xclient.data.l[2]);
            }
        }
    }
};

FakeXEmbedTray::FakeXEmbedTray() : impl_(std::make_unique<Impl>()) {
    impl_->display = XOpenDisplay(nullptr);
    if (!impl_->display) throw std::runtime_error("Fake tray: no X display");
    Display* display = impl_->display;
    int screen = DefaultScreen(display);
    Window root = RootWindow(display, screen);
    impl_->window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    // Trays are per screen: screen 0 gives "_NET_SYSTEM_TRAY_S0".
    impl_->selection = XInternAtom(display, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    impl_->opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSetSelectionOwner(display, impl_->selection, impl_->window, CurrentTime);
    // Setting the owner brings no reply, so reading it back tells whether it worked. The
    // destructor will not run after the throw, so the display is closed here, which also frees the
    // window.
    if (XGetSelectionOwner(display, impl_->selection) != impl_->window) {
        XCloseDisplay(display);
        throw std::runtime_error("Fake tray: the tray selection is taken");
    }
    // Trays announce themselves so icons created earlier dock too.
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(display, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(impl_->selection);
    manager.xclient.data.l[2] = static_cast<long>(impl_->window);
    // Sent to clients that watch structure changes on the root window. The flush is needed because
    // Xlib would otherwise keep the event in its buffer.
    XSendEvent(display, root, False, StructureNotifyMask, &manager);
    XFlush(display);
}

FakeXEmbedTray::~FakeXEmbedTray() {
    XDestroyWindow(impl_->display, impl_->window);
    XCloseDisplay(impl_->display);
}

std::optional<unsigned long> FakeXEmbedTray::waitForDockRequest(double timeoutSeconds) {
    pumpUntil(timeoutSeconds, [&] {
        impl_->drain();
        return impl_->docked.has_value();
    });
    return impl_->docked;
}

int FakeXEmbedTray::dockRequestsWithin(double seconds) {
    // The predicate stays false so the full time passes and late requests are counted. The total
    // includes requests drained by earlier calls.
    pumpUntil(seconds, [&] {
        impl_->drain();
        return false;
    });
    return impl_->dockRequests;
}

}  // namespace lumetto::testing
