// The status item over libayatana-appindicator3: a StatusNotifierItem whose GtkMenu is exported over
// com.canonical.dbusmenu, and an XEmbed tray icon of the same menu where only an old tray runs.
#include "platform/host/StatusItem.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <cctype>
#include <filesystem>
#include <utility>

#include "platform/host/TrayIcons.h"

namespace lumetto {

namespace {

void popUpIndicatorMenu(GtkStatusIcon* icon, AppIndicator* indicator) {
    GtkMenu* menu = app_indicator_get_menu(indicator);
    if (!menu) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, 1, gtk_get_current_event_time());
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void onFallbackActivate(GtkStatusIcon* icon, gpointer indicator) {
    popUpIndicatorMenu(icon, APP_INDICATOR(indicator));
}

void onFallbackPopupMenu(GtkStatusIcon* icon, guint, guint, gpointer indicator) {
    popUpIndicatorMenu(icon, APP_INDICATOR(indicator));
}

GtkStatusIcon* makeFallbackIcon(AppIndicator* indicator) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStatusIcon* icon = gtk_status_icon_new();
    if (const gchar* title = app_indicator_get_title(indicator)) gtk_status_icon_set_title(icon, title);
    if (const gchar* name = app_indicator_get_icon(indicator)) gtk_status_icon_set_from_icon_name(icon, name);
    gtk_status_icon_set_visible(icon, app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(icon, "activate", G_CALLBACK(&onFallbackActivate), indicator);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(&onFallbackPopupMenu), indicator);
    return icon;
}

void dropFallbackIcon(AppIndicator* indicator, GtkStatusIcon* icon) {
    g_signal_handlers_disconnect_by_data(icon, indicator);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(icon, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(icon);
}

// The library's own XEmbed icon names itself after it is shown, which makes GTK drop and re-create the icon's
// window; the tray then docks two windows, and mapping the second one logs a Gdk-CRITICAL
// (gdk_window_thaw_toplevel_updates) at every start beside trayer and its kind. The program's indicators make
// the same icon without renaming it: one window, docked once. The class is the library's, held for the run.
void useOwnFallbackIcon() {
    static const bool installed = [] {
        auto* klass = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE));
        klass->fallback = &makeFallbackIcon;
        klass->unfallback = &dropFallbackIcon;
        return true;
    }();
    (void)installed;
}

class DesktopStatusItem final : public StatusItem {
public:
    explicit DesktopStatusItem(const Options& options) {
        // The icons were rendered at build time: the item only points the host at them.
        iconFolder_ = tray::iconFolder();
        const std::string icon = tray::themeIconName(iconFolder_, options.iconName);
        if (!iconFolder_.empty()) addToIconSearchPath(iconFolder_);
        useOwnFallbackIcon();
        // The library fetches the session bus asynchronously, and when its registration runs before the
        // connection arrives (a loaded machine) it makes no watcher proxy and never registers. Connected here
        // first, the shared connection is already there when it asks.
        sessionBus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        indicator_ = app_indicator_new_with_path(options.identifier.c_str(), icon.c_str(),
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                 iconFolder_.empty() ? nullptr : iconFolder_.c_str());
        app_indicator_set_icon_full(indicator_, icon.c_str(), options.title.c_str());
        app_indicator_set_title(indicator_, options.title.c_str());
        g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(&onConnectionChanged), this);
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    }

    ~DesktopStatusItem() override {
        g_signal_handlers_disconnect_by_data(indicator_, this);
        disconnectRoot();
        if (menu_) {
            g_signal_handlers_disconnect_by_data(menu_, this);
            for (auto& row : rows_) g_signal_handlers_disconnect_by_data(row.widget, this);
        }
        g_object_unref(indicator_);
        if (menu_) g_object_unref(menu_);
        if (sessionBus_) g_object_unref(sessionBus_);
    }

    void setMenu(const std::vector<StatusMenuEntry>& entries) override {
        if (sameShape(entries)) {
            for (std::size_t i = 0; i < entries.size(); ++i) update(rows_[i], entries[i]);
            return;
        }
        build(entries);
    }

    void popUpMenu() override {
        if (!menu_) return;
        GdkEvent* trigger = gtk_get_current_event();
        // Asked outside an input event (a queued task) GTK has no event to place and grab the menu by and
        // refuses to open it; a press on the root window at the pointer stands in for one.
        if (!trigger) trigger = pointerPressOnRoot();
        if (!trigger) return;
        gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger);
        gdk_event_free(trigger);
    }

    bool isShownByHost() const override { return hosted_; }

private:
    GDBusConnection* sessionBus_ = nullptr;

    struct Row {
        StatusMenuEntry::Kind kind;
        bool checkable;
        std::string iconName;
        GtkWidget* widget;
        std::function<void()> action;
    };

    // The program's own pop-up menu finds the symbolic menu icons where the tray host does.
    static void addToIconSearchPath(const std::filesystem::path& folder) {
        GtkIconTheme* theme = gtk_icon_theme_get_default();
        gchar** paths = nullptr;
        gint count = 0;
        gtk_icon_theme_get_search_path(theme, &paths, &count);
        bool present = false;
        for (gint i = 0; i < count; ++i) present = present || folder == paths[i];
        g_strfreev(paths);
        if (!present) gtk_icon_theme_append_search_path(theme, folder.c_str());
    }

    static GdkEvent* pointerPressOnRoot() {
        GdkDisplay* display = gdk_display_get_default();
        GdkDevice* pointer = display ? gdk_seat_get_pointer(gdk_display_get_default_seat(display)) : nullptr;
        if (!pointer) return nullptr;
        GdkScreen* screen = nullptr;
        gint x = 0, y = 0;
        gdk_device_get_position(pointer, &screen, &x, &y);
        if (!screen) return nullptr;
        GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
        event->button.window = GDK_WINDOW(g_object_ref(gdk_screen_get_root_window(screen)));
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = event->button.x_root = x;
        event->button.y = event->button.y_root = y;
        gdk_event_set_device(event, pointer);
        return event;
    }

    bool sameShape(const std::vector<StatusMenuEntry>& entries) const {
        if (!menu_ || entries.size() != rows_.size()) return false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& row = rows_[i];
            const auto& entry = entries[i];
            if (row.kind != entry.kind) return false;
            if (entry.kind == StatusMenuEntry::Kind::item &&
                (row.checkable != entry.checkable || row.iconName != entry.iconName))
                return false;
        }
        return true;
    }

    // Our own changes to the widgets emit "activate" too (a check item's set_active does); those run no action.
    void update(Row& row, const StatusMenuEntry& entry) {
        row.action = entry.onActivate;
        GtkWidget* widget = row.widget;
        if (entry.kind == StatusMenuEntry::Kind::item) {
            const char* shown = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
            if (!shown || entry.title != shown) gtk_menu_item_set_label(GTK_MENU_ITEM(widget), entry.title.c_str());
            if (gtk_widget_get_sensitive(widget) != entry.enabled) gtk_widget_set_sensitive(widget, entry.enabled);
            if (entry.checkable &&
                gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) != static_cast<gboolean>(entry.checked)) {
                applyingState_ = true;
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), entry.checked);
                applyingState_ = false;
            }
        }
        if (gtk_widget_get_visible(widget) == static_cast<gboolean>(entry.hidden))
            gtk_widget_set_visible(widget, !entry.hidden);
    }

    GtkWidget* makeWidget(const StatusMenuEntry& entry) {
        if (entry.kind == StatusMenuEntry::Kind::separator) return gtk_separator_menu_item_new();
        if (entry.checkable) return gtk_check_menu_item_new_with_label(entry.title.c_str());
        if (!entry.iconName.empty()) {
            // A symbolic icon: the menu, ours or the tray host's, draws it in its own text colour.
            const std::string symbolic = tray::symbolicIconName(iconFolder_, entry.iconName);
            if (!symbolic.empty()) {
                GtkWidget* image = gtk_image_new_from_icon_name(symbolic.c_str(), GTK_ICON_SIZE_MENU);
                // The exported menu takes an item's picture only from an image menu item.
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                GtkWidget* item = gtk_image_menu_item_new_with_label(entry.title.c_str());
                gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), image);
                gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(item), TRUE);
                G_GNUC_END_IGNORE_DEPRECATIONS
                return item;
            }
        }
        return gtk_menu_item_new_with_label(entry.title.c_str());
    }

    void build(const std::vector<StatusMenuEntry>& entries) {
        GtkWidget* menu = gtk_menu_new();
        g_object_ref_sink(menu);
        std::vector<Row> rows;
        rows.reserve(entries.size());
        for (const auto& entry : entries) {
            GtkWidget* widget = makeWidget(entry);
            if (entry.kind == StatusMenuEntry::Kind::item && entry.keyEquivalent) {
                GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
                if (GTK_IS_ACCEL_LABEL(label))
                    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label),
                                              gdk_unicode_to_keyval(static_cast<guint32>(
                                                  std::tolower(static_cast<unsigned char>(entry.keyEquivalent)))),
                                              GDK_CONTROL_MASK);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
            rows.push_back(Row{entry.kind, entry.checkable, entry.iconName, widget, entry.onActivate});
        }
        if (menu_) {
            g_signal_handlers_disconnect_by_data(menu_, this);
            for (auto& row : rows_) g_signal_handlers_disconnect_by_data(row.widget, this);
        }
        rows_ = std::move(rows);
        // Visible state first, so the exported menu starts out right.
        applyingState_ = true;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            gtk_widget_show(rows_[i].widget);
            update(rows_[i], entries[i]);
        }
        // Parsing the menu for export activates its top-level items once; that is not the user's choice.
        disconnectRoot();
        GtkWidget* old = menu_;
        menu_ = menu;
        app_indicator_set_menu(indicator_, GTK_MENU(menu_));
        if (old) g_object_unref(old);
        // The parse may have flipped check items: put the described state back.
        for (std::size_t i = 0; i < entries.size(); ++i) update(rows_[i], entries[i]);
        applyingState_ = false;
        for (auto& row : rows_) g_signal_connect(row.widget, "activate", G_CALLBACK(&onActivate), this);
        g_signal_connect(menu_, "show", G_CALLBACK(&onMenuShow), this);
        connectRoot();
    }

    // The tray host asks the exported menu's root "about to show" before it draws the menu.
    void connectRoot() {
        DbusmenuServer* server = nullptr;
        g_object_get(indicator_, "dbus-menu-server", &server, nullptr);
        if (!server) return;
        DbusmenuMenuitem* root = nullptr;
        g_object_get(server, DBUSMENU_SERVER_PROP_ROOT_NODE, &root, nullptr);
        g_object_unref(server);
        if (!root) return;
        root_ = root;  // our reference
        g_signal_connect(root_, DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW, G_CALLBACK(&onAboutToShow), this);
    }

    void disconnectRoot() {
        if (!root_) return;
        g_signal_handlers_disconnect_by_data(root_, this);
        g_object_unref(root_);
        root_ = nullptr;
    }

    void willOpen() {
        if (onMenuWillOpen) onMenuWillOpen();
    }

    static void onActivate(GtkWidget* widget, gpointer data) {
        auto* self = static_cast<DesktopStatusItem*>(data);
        if (self->applyingState_) return;
        for (auto& row : self->rows_) {
            if (row.widget != widget) continue;
            // A copy: the action may rebuild the menu and replace the rows.
            auto action = row.action;
            if (action) action();
            return;
        }
    }

    static void onMenuShow(GtkWidget*, gpointer data) { static_cast<DesktopStatusItem*>(data)->willOpen(); }

    static gboolean onAboutToShow(DbusmenuMenuitem*, gpointer data) {
        static_cast<DesktopStatusItem*>(data)->willOpen();
        return FALSE;
    }

    static void onConnectionChanged(AppIndicator*, gboolean connected, gpointer data) {
        auto* self = static_cast<DesktopStatusItem*>(data);
        self->hosted_ = connected;
        if (self->onHostChange) self->onHostChange(connected);
    }

    std::filesystem::path iconFolder_;
    AppIndicator* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
    DbusmenuMenuitem* root_ = nullptr;
    std::vector<Row> rows_;
    bool applyingState_ = false;
    bool hosted_ = false;
};

}  // namespace

std::unique_ptr<StatusItem> StatusItem::create(const Options& options) {
    return std::make_unique<DesktopStatusItem>(options);
}

}  // namespace lumetto
