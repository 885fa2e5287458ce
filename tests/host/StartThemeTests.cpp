// The toolkit reads a theme without rules until the strip is on screen, then the desktop's; a theme the user
// named for the run is left alone.
#include "platform/host/StartTheme.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace {

// The background a new toolkit window takes from the theme in force.
GdkRGBA windowBackground() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GdkRGBA* color = nullptr;
    GtkStyleContext* style = gtk_widget_get_style_context(window);
    gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &color, nullptr);
    GdkRGBA result = *color;
    gdk_rgba_free(color);
    gtk_widget_destroy(window);
    return result;
}

// The toolkit reads its theme when it starts; in this process it has started already, so it is told to read it.
void toolkitReadsItsTheme() { g_object_notify(G_OBJECT(gtk_settings_get_default()), "gtk-theme-name"); }

class StartThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        if (const char* named = g_getenv("GTK_THEME")) previous_ = named;
    }
    void TearDown() override {
        if (previous_) {
            g_setenv("GTK_THEME", previous_->c_str(), TRUE);
        } else {
            g_unsetenv("GTK_THEME");
        }
        toolkitReadsItsTheme();
    }

    std::optional<std::string> previous_;
};

TEST_F(StartThemeTest, TheHeldThemeHasNoRulesAndReleasingLoadsTheDesktopsOnce) {
    g_unsetenv("GTK_THEME");
    lumetto::holdDesktopTheme();
    toolkitReadsItsTheme();
    EXPECT_EQ(windowBackground().alpha, 0) << "no rule paints a window before the strip is shown";

    lumetto::releaseDesktopTheme();
    EXPECT_EQ(windowBackground().alpha, 1) << "the desktop's theme paints windows again";
    const char* named = g_getenv("GTK_THEME");
    EXPECT_TRUE(!named || !*named) << "a program started from here reads the desktop's theme too";

    // A second release (or one without a hold) changes nothing.
    g_setenv("GTK_THEME", "Adwaita:dark", TRUE);
    lumetto::releaseDesktopTheme();
    EXPECT_STREQ(g_getenv("GTK_THEME"), "Adwaita:dark");
}

TEST_F(StartThemeTest, AThemeTheUserNamedLoadsAtOnceAndStays) {
    g_setenv("GTK_THEME", "Adwaita:dark", TRUE);
    lumetto::holdDesktopTheme();
    toolkitReadsItsTheme();
    const GdkRGBA held = windowBackground();
    EXPECT_EQ(held.alpha, 1) << "the named theme is read from the start";
    EXPECT_LT(held.red, 0.5) << "and it is the dark one the user named";

    lumetto::releaseDesktopTheme();
    EXPECT_STREQ(g_getenv("GTK_THEME"), "Adwaita:dark");
    const GdkRGBA released = windowBackground();
    EXPECT_EQ(released.red, held.red);
}

}  // namespace
