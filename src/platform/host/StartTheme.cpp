#include "platform/host/StartTheme.h"

#include <gtk/gtk.h>

#include <utility>

// Made from StartTheme.gresource.xml at build time.
extern "C" void lumetto_start_theme_register_resource(void);
extern "C" void lumetto_start_theme_unregister_resource(void);

namespace lumetto {

namespace {

constexpr const char* themeVariable = "GTK_THEME";
bool held = false;

}  // namespace

void holdDesktopTheme() {
    const char* named = g_getenv(themeVariable);
    if (held || (named && *named)) return;
    lumetto_start_theme_register_resource();
    g_setenv(themeVariable, "LumettoStart", TRUE);
    held = true;
}

void releaseDesktopTheme() {
    if (!std::exchange(held, false)) return;
    // Emptied rather than removed: other threads may be reading the environment, and the toolkit takes an empty
    // name as none (a program started from this one does too).
    g_setenv(themeVariable, "", TRUE);
    // The settings reload the theme on this notice, from the desktop's theme name.
    if (GtkSettings* settings = gtk_settings_get_default()) g_object_notify(G_OBJECT(settings), "gtk-theme-name");
    lumetto_start_theme_unregister_resource();
}

}  // namespace lumetto
