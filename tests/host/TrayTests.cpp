// The tray item as a tray host sees it: registration, icon, exported menu, clicks, and the shell's status menu.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "BuildInfo.h"
#include "app/FocusController.h"
#include "platform/base/Defaults.h"
#include "platform/host/Application.h"
#include "platform/host/GLibMainQueue.h"
#include "platform/host/Screens.h"
#include "platform/host/StatusItem.h"
#include "support/TestApplication.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/FakeXEmbedTray.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

using testing::FakeStatusNotifierWatcher;

using lumetto::testing::application;

// The menu the program popped up itself, if one is on screen.
GtkMenu* shownMenu() {
    // GTK places a popped-up menu inside a toplevel window of its own, so the search goes through
    // the toplevels and looks at each one's child. The mapped check leaves out menus that exist
    // but are not on screen. With several shown, the last in the list wins; with none, the result
    // is null.
    GtkMenu* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_MENU(child);
    }
    // Frees the list only: the windows in it still belong to GTK, and the menu returned is
    // borrowed.
    g_list_free(toplevels);
    return found;
}

// The test plays the tray host: the item under test registers with the fake watcher, and the
// checks read its properties and menu back through that watcher instead of asking the item.
class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        application();
        watcher_ = std::make_unique<FakeStatusNotifierWatcher>();
    }
    void TearDown() override {
        // Taken down here rather than with the members, so that the watcher goes while the runtime
        // directory is still set and on disk.
        watcher_.reset();
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    // Reads the menu anew on each call, so the state and id are current. A missing label fails the
    // test but still yields an empty entry, so the caller can go on without touching an empty
    // optional.
    FakeStatusNotifierWatcher::MenuEntry entry(const FakeStatusNotifierWatcher::Item& item, const std::string& label) {
        auto found = FakeStatusNotifierWatcher::entryLabelled(watcher_->menu(item), label);
        EXPECT_TRUE(found) << label;
        return found.value_or(FakeStatusNotifierWatcher::MenuEntry{});
    }

    TempDir runtime_;
    // A pointer, so that the watcher is made in SetUp after application() and not together with
    // the fixture.
    std::unique_ptr<FakeStatusNotifierWatcher> watcher_;
};

TEST_F(TrayTest, RegistersWithRenderedIconAndExportsTheDescribedMenu) {
    int opened = 0;
    auto item =
        StatusItem::create({.identifier = "org.lumetto.test.tray", .title = "Lumetto", .iconName = "joystick-fill"});
    std::vector<StatusMenuEntry> entries{
        {.title = "Lumetto v1", .enabled = false},
        StatusMenuEntry::separator(),
        {.title = "Open", .iconName = "joystick-fill", .onActivate = [&] { ++opened; }},
        {.title = "Quiet Mode", .checkable = true, .checked = true},
        {.title = "hidden line", .hidden = true},
    };
    item->setMenu(entries);
    auto registered = watcher_->waitForItem(10, std::string("org.lumetto.test.tray"));
    ASSERT_TRUE(registered);
    // The watcher can know of the item before the item has learned that a host shows it, so this
    // is waited for separately.
    EXPECT_TRUE(testing::pumpUntil(5, [&] { return item->isShownByHost(); }));

    EXPECT_EQ(watcher_->itemProperty(*registered, "Title"), "Lumetto");
    EXPECT_EQ(watcher_->itemProperty(*registered, "IconName"), "lumetto-joystick-fill");
    auto themePath = watcher_->itemProperty(*registered, "IconThemePath");
    ASSERT_TRUE(themePath);
    // The icon must be found both directly in the theme path and in a hicolor size folder below
    // it.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(*themePath) / "lumetto-joystick-fill.png"));
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::path(*themePath) / "hicolor/22x22/apps/lumetto-joystick-fill.png"));

    auto menu = watcher_->menu(*registered);
    // The hidden entry counts too: it is exported with visible set to false, so five entries go in
    // and five come out, at the same indices.
    ASSERT_EQ(menu.size(), entries.size());
    EXPECT_EQ(menu[0].label, "Lumetto v1");
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_EQ(menu[1].type, "separator");
    EXPECT_EQ(menu[2].label, "Open");
    EXPECT_TRUE(menu[2].enabled);
    EXPECT_TRUE(menu[2].hasIcon);
    EXPECT_EQ(menu[3].toggleType, "checkmark");
    EXPECT_EQ(menu[3].toggleState, 1);
    EXPECT_FALSE(menu[4].visible);
    // Exporting the menu must not count as choosing its entries.
    EXPECT_EQ(opened, 0);

    // The click names the entry by its exported id and reaches onActivate through the main loop,
    // so the count is pumped for.
    watcher_->click(*registered, menu[2].id);
    EXPECT_TRUE(testing::pumpUntil(5, [&] { return opened == 1; }));
}

// A light and a dark menu: the item's icons are drawn in each menu's own text colour.
TEST_F(TrayTest, MenuIconsAreSymbolicAndTakeTheMenusTextColour) {
    auto item =
        StatusItem::create({.identifier = "org.lumetto.test.icons", .title = "Lumetto", .iconName = "joystick-fill"});
    item->setMenu({{.title = "Settings", .iconName = "gear-fill"}});
    auto registered = watcher_->waitForItem(10, std::string("org.lumetto.test.icons"));
    ASSERT_TRUE(registered);
    auto menu = watcher_->menu(*registered);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].iconName, "lumetto-gear-fill-symbolic");
    auto themePath = watcher_->itemProperty(*registered, "IconThemePath");
    ASSERT_TRUE(themePath);

    // The host looks the name up in the item's theme path and recolours it as GTK does.
    GtkIconTheme* theme = gtk_icon_theme_new();
    gtk_icon_theme_append_search_path(theme, themePath->c_str());
    // Black text, then white. An icon with a fixed colour could match one pass but not both.
    for (double text : {0.0, 1.0}) {
        SCOPED_TRACE(text);
        GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme, menu[0].iconName.c_str(), 16, GTK_ICON_LOOKUP_FORCE_SIZE);
        ASSERT_TRUE(info);
        const GdkRGBA colour{text, text, text, 1};
        GError* error = nullptr;
        GdkPixbuf* pixbuf = gtk_icon_info_load_symbolic(info, &colour, nullptr, nullptr, nullptr, nullptr, &error);
        ASSERT_TRUE(pixbuf) << (error ? error->message : "");
        const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        int drawn = 0;
        for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) {
            for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x) {
                // Rows are stepped by the stride, since a row may be padded beyond width times
                // channels.
                const guchar* p = pixels + y * stride + x * channels;
                // Only nearly opaque pixels are compared, as the colour of faint edge pixels is
                // less exact. The channel check comes first because without alpha p[3] is not part
                // of this pixel.
                if (channels < 4 || p[3] < 250) continue;
                ++drawn;
                // The colour is a grey, so one channel stands for it: text 0.0 expects 0 and text
                // 1.0 expects 255, give or take 2 for rounding.
                EXPECT_NEAR(p[0], text * 255, 2) << x << "," << y;
            }
        }
        // Without this an empty image, or one without alpha, would pass with no pixel compared.
        EXPECT_GT(drawn, 20);
        g_object_unref(pixbuf);
        g_object_unref(info);
    }
    g_object_unref(theme);
}

TEST_F(TrayTest, StateChangesReachTheExportedMenuInPlace) {
    auto item =
        StatusItem::create({.identifier = "org.lumetto.test.update", .title = "Lumetto", .iconName = "gear-fill"});
    std::vector<StatusMenuEntry> entries{
        {.title = "Check for Updates…"},
        {.title = "Quiet Mode", .checkable = true, .checked = false},
        {.title = "", .enabled = false, .hidden = true},
    };
    item->setMenu(entries);
    auto registered = watcher_->waitForItem(10, std::string("org.lumetto.test.update"));
    ASSERT_TRUE(registered);
    // Kept from before the change, to tell an updated entry from a new one in its place.
    int firstId = watcher_->menu(*registered)[0].id;

    entries[0].title = "Restart Update";
    entries[0].enabled = false;
    entries[1].checked = true;
    entries[2].title = "Could not save progress.";
    entries[2].hidden = false;
    // The number and order of the entries stay the same; only titles and flags differ, which is
    // the case that can be updated in place.
    item->setMenu(entries);

    auto menu = watcher_->menu(*registered);
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].id, firstId) << "updated in place, not rebuilt";
    EXPECT_EQ(menu[0].label, "Restart Update");
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_EQ(menu[1].toggleState, 1);
    EXPECT_EQ(menu[2].label, "Could not save progress.");
    EXPECT_TRUE(menu[2].visible);
}

TEST_F(TrayTest, HostOpeningTheMenuAsksItsOwnerToRefresh) {
    auto item =
        StatusItem::create({.identifier = "org.lumetto.test.open", .title = "Lumetto", .iconName = "moon-fill"});
    int refreshes = 0;
    std::vector<StatusMenuEntry> entries{{.title = "", .hidden = true}};
    // The owner changes its entries and calls setMenu from inside the callback, so the item must
    // accept a new menu while it is announcing the opening.
    item->onMenuWillOpen = [&] {
        ++refreshes;
        entries[0] = {.title = "Recovered a previous save.", .enabled = false, .hidden = false};
        item->setMenu(entries);
    };
    item->setMenu(entries);
    auto registered = watcher_->waitForItem(10, std::string("org.lumetto.test.open"));
    ASSERT_TRUE(registered);
    watcher_->aboutToShow(*registered);
    // A lower bound, as a host may ask more than once for one opening. What counts is that the new
    // text is there when the menu is read next.
    EXPECT_GE(refreshes, 1);
    auto menu = watcher_->menu(*registered);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_TRUE(menu[0].visible);
    EXPECT_EQ(menu[0].label, "Recovered a previous save.");
}

TEST_F(TrayTest, ShellStatusMenuTogglesQuietModeAndQuits) {
    TempDir config;
    Defaults defaults(config.path() / "defaults.json");
    AppSettings settings(defaults);
    settings.setHasCompletedOnboarding(true);
    int terminated = 0;
    int monitorStarts = 0;
    // Declared before the focus controller and the delegate, so it is destroyed after them: both
    // live entirely while a shared queue is set. The destructor clears the shared pointer before
    // the queue member itself goes.
    struct SharedQueue {
        GLibMainQueue queue;
        SharedQueue() { MainQueue::setShared(&queue); }
        ~SharedQueue() { MainQueue::setShared(nullptr); }
    } sharedQueue;
    FocusController focus(PanelDesktop{}, &settings);
    AppDelegate::Platform platform;
    // The status item and the screens are the real ones, while terminate and the shortcut monitor
    // only count their calls, so Quit can be chosen without ending the test process.
    platform.makeStatusItem = &StatusItem::create;
    platform.screens = &currentScreens;
    platform.focusController = &focus;
    platform.terminate = [&] { ++terminated; };
    platform.startShortcutMonitor = [&] { ++monitorStarts; };
    AppDelegate delegate(settings, platform);
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(monitorStarts, 1);

    // The delegate makes its item under the build's bundle identifier, not under a test name as in
    // the other tests.
    auto registered = watcher_->waitForItem(10, std::string(build::bundleIdentifier));
    ASSERT_TRUE(registered);
    auto menu = watcher_->menu(*registered);
    ASSERT_EQ(menu.size(), 10u);
    EXPECT_EQ(menu[0].label, "Lumetto v" + AppDelegate::version());
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_EQ(menu[2].label, "Open");
    EXPECT_EQ(menu[3].label, "Settings");
    EXPECT_EQ(menu[5].label, "Check for Updates…");
    EXPECT_EQ(menu[6].label, "Quiet Mode");
    EXPECT_EQ(menu[6].toggleState, 0);
    // The entry at index 7 is exported even while hidden, which keeps Quit at index 9.
    EXPECT_FALSE(menu[7].visible);
    EXPECT_EQ(menu[9].label, "Quit");

    watcher_->click(*registered, menu[6].id);
    EXPECT_TRUE(testing::pumpUntil(5, [&] { return settings.quietMode(); }));
    // The click changes the setting, and the exported menu must follow it without a further call
    // from the test.
    EXPECT_EQ(entry(*registered, "Quiet Mode").toggleState, 1);
    // A change made elsewhere (the settings page) shows too.
    settings.setQuietMode(false);
    EXPECT_EQ(entry(*registered, "Quiet Mode").toggleState, 0);

    watcher_->click(*registered, entry(*registered, "Quit").id);
    EXPECT_TRUE(testing::pumpUntil(5, [&] { return terminated == 1; }));
}

// Not a TrayTest: that fixture's watcher would offer the item a host, and it would have no reason
// to fall back.
TEST(TrayFallback, WithoutAStatusNotifierHostTheItemDocksInAnOldTray) {
    TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    application();
    testing::FakeXEmbedTray tray;
    int opened = 0;
    auto item =
        StatusItem::create({.identifier = "org.lumetto.test.xembed", .title = "Lumetto", .iconName = "joystick-fill"});
    item->onMenuWillOpen = [&] { ++opened; };
    item->setMenu({{.title = "Quit"}});
    auto window = tray.waitForDockRequest(20);
    ASSERT_TRUE(window) << "no icon asked the tray to dock it";
    // Docking in the old tray does not count as being shown by a host.
    EXPECT_FALSE(item->isShownByHost());
    // The same menu still opens from the program itself, even when asked outside any input event.
    item->popUpMenu();
    // Two separate waits: onMenuWillOpen can run without the menu ever being mapped, so the second
    // looks for the menu on screen.
    EXPECT_TRUE(testing::pumpUntil(5, [&] { return opened > 0; }));
    EXPECT_TRUE(testing::pumpUntil(5, [] { return shownMenu() != nullptr; })) << "the menu never reached the screen";
    // Taken off the screen again so that a later shownMenu() does not find it.
    if (GtkMenu* menu = shownMenu()) gtk_menu_popdown(menu);
    ::unsetenv("XDG_RUNTIME_DIR");
}

// An icon that asks twice has had its window made anew after it was shown; beside a real tray (trayer) mapping
// that second window logged a Gdk-CRITICAL at every start.
TEST(TrayFallback, TheOldTrayIconIsMadeOnceAndDocksOnce) {
    TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    application();
    testing::FakeXEmbedTray tray;
    // Starts before the item is created, so that messages logged while the icon is made and docked
    // are caught as well.
    StderrCapture log(false);
    auto item =
        StatusItem::create({.identifier = "org.lumetto.test.xembed1", .title = "Lumetto", .iconName = "joystick-fill"});
    item->setMenu({{.title = "Quit"}});
    ASSERT_TRUE(tray.waitForDockRequest(20)) << "no icon asked the tray to dock it";
    // The one request expected is the one already waited for; the further second gives a repeated
    // request time to arrive.
    EXPECT_EQ(tray.dockRequestsWithin(1.0), 1);
    EXPECT_EQ(log.count("CRITICAL"), 0) << log.text();
    // Destroyed by hand so that the item goes while XDG_RUNTIME_DIR is still set; at the end of
    // the scope it would go after.
    item.reset();
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace lumetto
