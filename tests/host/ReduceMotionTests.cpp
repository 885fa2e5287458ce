// The desktop's reduce-motion wish follows GTK's animation setting.
#include "platform/host/ReduceMotion.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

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
