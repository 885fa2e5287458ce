#include "platform/host/ReduceMotion.h"

#include <gtk/gtk.h>

namespace lumetto {

namespace {

bool readReducesMotion(GtkSettings* settings) {
    gboolean animations = TRUE;
    g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
    return !animations;
}

// The default display's settings, held so that their address names them, and the wish they last told.
struct Watch {
    GtkSettings* settings = nullptr;
    bool reduces = false;
    // The default display changed: the next question looks for its settings again.
    bool stale = true;
};

}  // namespace

bool desktopReducesMotion() {
    // Asked several times a frame: once watched, the wish is the one the change notices left, and nothing looks
    // up the desktop's settings again until another display becomes the default.
    static Watch watch;
    if (!watch.stale) return watch.reduces;
    static const bool followsDisplays = [] {
        g_signal_connect(gdk_display_manager_get(), "notify::default-display",
                         G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) { static_cast<Watch*>(data)->stale = true; }),
                         &watch);
        return true;
    }();
    (void)followsDisplays;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    watch.stale = false;
    if (settings == watch.settings) return watch.reduces;
    if (watch.settings) {
        g_signal_handlers_disconnect_by_data(watch.settings, &watch.reduces);
        g_object_unref(watch.settings);
    }
    watch.settings = GTK_SETTINGS(g_object_ref(settings));
    g_signal_connect(watch.settings, "notify::gtk-enable-animations",
                     G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer wish) {
                         *static_cast<bool*>(wish) = readReducesMotion(GTK_SETTINGS(object));
                     }),
                     &watch.reduces);
    watch.reduces = readReducesMotion(watch.settings);
    return watch.reduces;
}

}  // namespace lumetto
