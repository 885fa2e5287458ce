/*
 * Reads the monitor list from GDK and adds the connector name, which it asks the X server for
 * through XRandR. currentScreens takes a fresh snapshot on each call and keeps nothing.
 * observeScreenChanges works apart from it: one process-wide observer holds the callback and its
 * three signal connections, and the callback gets no data, so a caller that wants the new layout
 * calls currentScreens again.
 */
#include "platform/host/Screens.h"

#include <X11/extensions/Xrandr.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace lumetto {


namespace {

std::string connectorName(GdkDisplay* display, GdkMonitor* monitor) {
    if (!GDK_IS_X11_DISPLAY(display) || !GDK_IS_X11_MONITOR(monitor)) return {};
    XID output = gdk_x11_monitor_get_output(monitor);
    if (output == None) return {};
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    // The "Current" request returns what the server already knows, without the slow probing of the
    // outputs that XRRGetScreenResources does.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(xdisplay, DefaultRootWindow(xdisplay));
    if (!resources) return {};
    std::string name;
    // The output can vanish between the two requests; without the trap the resulting X error would
    // end the program. Here the name just stays empty.
    gdk_x11_display_error_trap_push(display);
    if (XRROutputInfo* info = XRRGetOutputInfo(xdisplay, resources, output)) {
        name.assign(info->name, static_cast<std::size_t>(info->nameLen));
        XRRFreeOutputInfo(info);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    XRRFreeScreenResources(resources);
    return name;
}

// `display` is non-null exactly while the three handlers are connected, which lets disconnect run
// at any time, also twice.
struct ChangeObserver {
    std::function<void()> onChange;
    GdkDisplay* display = nullptr;
    std::array<gulong, 3> handlers{};

    static void notify(ChangeObserver* self) {
        if (self->onChange) self->onChange();
    }

    void disconnect() {
        if (!display) return;
        GdkScreen* screen = gdk_display_get_default_screen(display);
        g_signal_handler_disconnect(display, handlers[0]);
        g_signal_handler_disconnect(display, handlers[1]);
        // The third handler sits on the screen, not the display, so it has to be removed there.
        g_signal_handler_disconnect(screen, handlers[2]);
        display = nullptr;
    }
};

// The signal handlers keep this object's address, so it is a static that never moves.
ChangeObserver& observer() {
    static ChangeObserver instance;
    return instance;
}

}  // namespace

std::vector<ScreenInfo> currentScreens() {
    std::vector<ScreenInfo> screens;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return screens;
    int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (!monitor) continue;
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        ScreenInfo screen;
        screen.connector = connectorName(display, monitor);
        screen.frame = Rect(area.x, area.y, area.width, area.height);
        screen.scaleFactor = gdk_monitor_get_scale_factor(monitor);
        screen.isBuiltIn = isBuiltInConnector(screen.connector);
        screen.isPrimary = gdk_monitor_is_primary(monitor);
        screens.push_back(std::move(screen));
    }
    return screens;
}

void observeScreenChanges(std::function<void()> onChange) {
    ChangeObserver& state = observer();
    state.disconnect();
    state.onChange = std::move(onChange);
    GdkDisplay* display = gdk_display_get_default();
    // The old handlers are already gone here, so an empty function leaves nothing connected.
    if (!state.onChange || !display) return;
    auto callback = G_CALLBACK(
        +[](gpointer, gpointer, gpointer data) { ChangeObserver::notify(static_cast<ChangeObserver*>(data)); });
    // "monitors-changed" passes no monitor, so its handler takes one argument fewer than the two
    // display signals.
    auto screenCallback =
        G_CALLBACK(+[](GdkScreen*, gpointer data) { ChangeObserver::notify(static_cast<ChangeObserver*>(data)); });
    state.display = display;
    state.handlers[0] = g_signal_connect(display, "monitor-added", callback, &state);
    state.handlers[1] = g_signal_connect(display, "monitor-removed", callback, &state);
    state.handlers[2] =
        g_signal_connect(gdk_display_get_default_screen(display), "monitors-changed", screenCallback, &state);
}

}  // namespace lumetto
