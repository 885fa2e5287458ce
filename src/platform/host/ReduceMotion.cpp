#include "platform/host/ReduceMotion.h"

#include <gtk/gtk.h>

namespace lumetto {

namespace {

bool readReducesMotion(GtkSettings* settings) {
    gboolean animations = TRUE;
    g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
    return !animations;
}

}  // namespace

bool desktopReducesMotion() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    // Asked every frame: the setting is read once and then kept by its change notice, which costs nothing until
    // the desktop changes it. The settings object is held so that its address names it.
    static GtkSettings* watched = nullptr;
    static bool reduces = false;
    if (settings != watched) {
        if (watched) {
            g_signal_handlers_disconnect_by_data(watched, &reduces);
            g_object_unref(watched);
        }
        watched = GTK_SETTINGS(g_object_ref(settings));
        g_signal_connect(watched, "notify::gtk-enable-animations",
                         G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer wish) {
                             *static_cast<bool*>(wish) = readReducesMotion(GTK_SETTINGS(object));
                         }),
                         &reduces);
        reduces = readReducesMotion(watched);
    }
    return reduces;
}

}  // namespace lumetto
