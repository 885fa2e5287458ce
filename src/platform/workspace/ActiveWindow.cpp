/*
 * Finds, activates and lets go of windows on an X11 desktop, through properties and messages on
 * the root window and through the input focus itself. Each public function first checks that GDK
 * runs on X11 and otherwise does nothing or returns an empty result. Reading and activating also
 * need a running window manager, since it keeps the root property and answers the message. Other
 * programs' windows can vanish between two calls, so requests addressed to them run inside GDK
 * error traps.
 */
#include "platform/workspace/ActiveWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace lumetto::workspace {

namespace {

Display* xDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

std::optional<Window> windowProperty(Display* display, Window window, const char* name) {
    Atom property = XInternAtom(display, name, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    int status = XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                    &remaining, &data);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    std::optional<Window> result;
    // Xlib hands over format 32 items as C longs, the size of Window, so the cast reads one whole
    // id even where a long has 64 bits. A missing property leaves the type None and fails the
    // test.
    if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data)
        result = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return result;
}

// The window manager announces itself on a child of the root that names itself.
bool hasWindowManager(Display* display) {
    auto check = windowProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
    // A window manager that died can leave the root property behind. Its check window is then gone
    // or no longer names itself, so the second read differs from the first.
    return check && *check != None && windowProperty(display, *check, "_NET_SUPPORTING_WM_CHECK") == check;
}

bool exists(Display* display, Window window) {
    XWindowAttributes attributes;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    Status status = XGetWindowAttributes(display, window, &attributes);
    // A vanished window raises an X error, which the trap turns into a nonzero code here instead
    // of ending the program.
    return gdk_x11_display_error_trap_pop(gdk_display_get_default()) == 0 && status != 0;
}

// `window` is `ancestor` or lies inside it: the toolkit focuses a child of its toplevel when a window manager
// offers the focus.
bool isWithin(Display* display, Window window, Window ancestor) {
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    bool within = false;
    // Climbs from parent to parent until it meets the ancestor or the root. None and PointerRoot
    // are focus settings rather than windows, so they give false at once.
    while (window != None && window != PointerRoot) {
        if (window == ancestor) {
            within = true;
            break;
        }
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (window == root) break;
        window = parent;
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    return within;
}

}  // namespace

std::optional<WindowId> activeWindow() {
    Display* display = xDisplay();
    if (!display || !hasWindowManager(display)) return std::nullopt;
    auto window = windowProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
    if (!window || *window == None) return std::nullopt;
    return static_cast<WindowId>(*window);
}

bool activateWindow(WindowId id) {
    Display* display = xDisplay();
    auto window = static_cast<Window>(id);
    if (!display || id == 0 || !hasWindowManager(display) || !exists(display, window)) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // Source 2 (a pager): the user asked for it, so focus-stealing prevention lets it through.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    // Window managers listen on the root under these two masks. True therefore means the request
    // was sent, not that the window became active.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    return true;
}

std::uint32_t serverTime(WindowId ownWindow) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display) || ownWindow == 0) return 0;
    GdkWindow* window = gdk_x11_window_lookup_for_display(display, static_cast<Window>(ownWindow));
    if (!window) return 0;
    return gdk_x11_get_server_time(window);
}

void relinquishFocus(WindowId ownWindow) {
    Display* display = xDisplay();
    if (!display || ownWindow == 0) return;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (!isWithin(display, focus, static_cast<Window>(ownWindow))) return;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    // With PointerRoot the keyboard follows whichever window is under the pointer, so typing still
    // has somewhere to go.
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XFlush(display);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
}

}  // namespace lumetto::workspace
