#include "platform/host/ReduceMotion.h"

#include <gtk/gtk.h>

namespace lumetto {

bool desktopReducesMotion() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    gboolean animations = TRUE;
    g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
    return !animations;
}

}  // namespace lumetto
