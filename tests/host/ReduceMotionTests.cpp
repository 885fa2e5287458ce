// The desktop's reduce-motion wish follows GTK's animation setting.
#include "platform/host/ReduceMotion.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

// The answer is the inverse of the setting: animations on (TRUE) means motion is not reduced
// (false). Going TRUE, FALSE, TRUE catches an answer remembered from the first call, and leaves
// animations on for later tests in the same process.
TEST(ReduceMotion, FollowsGtkEnableAnimations) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GtkSettings* settings = gtk_settings_get_default();
    ASSERT_NE(settings, nullptr);
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_FALSE(lumetto::desktopReducesMotion());
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    EXPECT_TRUE(lumetto::desktopReducesMotion());
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_FALSE(lumetto::desktopReducesMotion());
}

TEST(ReduceMotion, FollowsTheSettingsOfANewDefaultDisplay) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GdkDisplay* first = gdk_display_get_default();
    GtkSettings* firstSettings = gtk_settings_get_default();
    g_object_set(firstSettings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_FALSE(lumetto::desktopReducesMotion());

    // A second connection to the same server is another display, with settings of its own.
    GdkDisplay* second = gdk_display_open(gdk_display_get_name(first));
    ASSERT_NE(second, nullptr);
    GtkSettings* secondSettings = gtk_settings_get_for_screen(gdk_display_get_default_screen(second));
    // GTK keeps one settings object per screen. Were both displays to share one, the switch below
    // would prove nothing.
    ASSERT_NE(secondSettings, firstSettings);
    g_object_set(secondSettings, "gtk-enable-animations", FALSE, nullptr);
    gdk_display_manager_set_default_display(gdk_display_manager_get(), second);
    EXPECT_TRUE(lumetto::desktopReducesMotion());
    g_object_set(secondSettings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_FALSE(lumetto::desktopReducesMotion());
    // Left at FALSE while the first display has TRUE, so the two disagree when the default goes
    // back: an answer still taken from the second display would be true below.
    g_object_set(secondSettings, "gtk-enable-animations", FALSE, nullptr);

    gdk_display_manager_set_default_display(gdk_display_manager_get(), first);
    EXPECT_FALSE(lumetto::desktopReducesMotion());
    g_object_set(firstSettings, "gtk-enable-animations", FALSE, nullptr);
    EXPECT_TRUE(lumetto::desktopReducesMotion());
    g_object_set(firstSettings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_FALSE(lumetto::desktopReducesMotion());
    // Closed only once the first display is the default again, so the default never points at a
    // closed connection.
    gdk_display_close(second);
}
