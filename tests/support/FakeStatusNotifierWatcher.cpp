/*
 * Runs a tray watcher on a private bus connection and lets a test act as the tray host. A worker
 * thread owns the GLib loop that answers registrations, properties and owner changes, and it
 * records the items in a list guarded by a mutex. Test code copies that list and makes its own
 * calls to the items from the calling thread, pumping that thread's main context while it waits.
 * The constructor returns only once the bus name is held, and stopping must join the worker before
 * the GLib objects are released.
 */
#include "support/FakeStatusNotifierWatcher.h"

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace lumetto::testing {

namespace {

// The object is registered from this description, so GDBus checks incoming calls against it before
// the handlers run. A method or property added here also needs a branch in onMethod or
// onGetProperty.
constexpr const char* watcherXml = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";


}  // namespace

// The connection, context and loop are set before the worker starts and released after it is
// joined. The mutex guards what both threads touch in between: the item list and the name flags.
struct FakeStatusNotifierWatcher::Impl {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    guint registration = 0;
    guint ownerWatch = 0;
    guint ownName = 0;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable ready;
    bool started = false;
    bool nameAcquired = false;
    bool nameLost = false;
    std::vector<Item> items;

    // Joins the two parts with no separator because an object path begins with a slash: ":1.42"
    // and "/StatusNotifierItem" give ":1.42/StatusNotifierItem". The signal and the property list
    // both use this form, so a listener can match one against the other.
    std::string itemKey(const Item& item) const { return item.busName + item.objectPath; }

    void emitRegistered(const Item& item) {
        g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                      "StatusNotifierItemRegistered", g_variant_new("(s)", itemKey(item).c_str()),
                                      nullptr);
    }

    // Runs on the worker thread. Both declared methods take one string, so it can be unpacked
    // before the method name is looked at; registering a host changes nothing and just gets the
    // empty reply.
    static void onMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        const gchar* service = nullptr;
        // The & format borrows the text from parameters instead of copying it. The Item built
        // below copies it into its own strings, so it may outlive this call.
        g_variant_get(parameters, "(&s)", &service);
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            // Items register either their bus name or, as appindicator does, their object path.
            Item item = service[0] == '/' ? Item{sender, service} : Item{service, "/StatusNotifierItem"};
            {
                // A repeated registration must not produce a second entry, or menus and waits
                // would see the same item twice. The lock ends before the signal is emitted, so no
                // bus call is made while test code waits for the list.
                std::lock_guard lock(impl->mutex);
                bool known = false;
                for (const auto& existing : impl->items) known = known || existing == item;
                if (!known) impl->items.push_back(item);
            }
            impl->emitRegistered(item);
        }
        // The caller blocks or waits on this reply, so it is sent for both methods. A null value
        // stands for an empty result, and the call gives up ownership of the invocation.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Two properties have fixed answers: a host is reported as present, so programs have reason to
    // export an item, and the version is 0. What remains is the item list, built as an array of
    // strings under the lock. GDBus takes over the returned value.
    static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                   GError**, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
        if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        std::lock_guard lock(impl->mutex);
        for (const auto& item : impl->items) g_variant_builder_add(&builder, "s", impl->itemKey(item).c_str());
        return g_variant_builder_end(&builder);
    }

    static void onNameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        const gchar *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
        // An empty new owner means the name has left the bus; a name that was gained or handed
        // over leaves the list alone.
        if (*newOwner) return;
        std::lock_guard lock(impl->mutex);
        // An item may be stored under a unique or a well-known name, so both are compared. When
        // connection ":1.42" closes, name and oldOwner are both ":1.42"; when "org.example.App" is
        // dropped, name holds that text and oldOwner the unique name behind it.
        std::erase_if(impl->items, [&](const Item& item) { return item.busName == name || item.busName == oldOwner; });
    }

    static void onNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        std::lock_guard lock(impl->mutex);
        impl->nameAcquired = true;
        impl->ready.notify_all();
    }

    // GDBus also calls this when the name could not be had in the first place, which is how the
    // waiting constructor learns of a refusal without sitting out its timeout.
    static void onNameLost(GDBusConnection*, const gchar*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        std::lock_guard lock(impl->mutex);
        impl->nameLost = true;
        impl->ready.notify_all();
    }

    // Body of the worker thread. Pushing the context first matters: GDBus delivers callbacks to
    // the context that is the thread default at registration, so otherwise they would go to the
    // global one, which this loop does not run.
    void serve() {
        g_main_context_push_thread_default(context);
        static const GDBusInterfaceVTable vtable{&Impl::onMethod, &Impl::onGetProperty, nullptr, {}};
        // The object is exported before the name is requested, so a program that reacts to the
        // name appearing already finds something to call.
        registration = g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0],
                                                         &vtable, this, nullptr, nullptr);
        ownerWatch = g_dbus_connection_signal_subscribe(
            connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Impl::onNameOwnerChanged, this, nullptr);
        // Without queueing, a name held by someone else is refused at once and reported through
        // onNameLost, instead of being granted at some later moment in the test.
        ownName = g_bus_own_name_on_connection(connection, "org.kde.StatusNotifierWatcher",
                                               G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, &Impl::onNameAcquired,
                                               &Impl::onNameLost, this, nullptr);
        {
            std::lock_guard lock(mutex);
            started = true;
        }
        g_main_loop_run(loop);
        // Undone in reverse order and while the context is still the thread default, so the name
        // goes before the object that serves it.
        g_bus_unown_name(ownName);
        g_dbus_connection_signal_unsubscribe(connection, ownerWatch);
        g_dbus_connection_unregister_object(connection, registration);
        g_main_context_pop_thread_default(context);
    }

    // Safe to call twice, since a null connection marks the work as done. The failing constructor
    // calls it itself, because a destructor does not run for an object whose constructor throws.
    void stop() {
        if (!connection) return;
        // The quit is posted as a source on the worker's context, not called from here. If the
        // worker has not reached its loop yet, the source waits and ends the loop once it runs,
        // whereas a direct quit would be forgotten when the loop starts.
        g_main_context_invoke(
            context,
            [](gpointer mainLoop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(mainLoop));
                return G_SOURCE_REMOVE;
            },
            loop);
        // The worker uses the connection and context until it returns, so nothing below may be
        // released before the join.
        if (thread.joinable()) thread.join();
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        connection = nullptr;
        g_main_loop_unref(loop);
        g_main_context_unref(context);
        g_dbus_node_info_unref(node);
    }

    // A call on the watcher's connection whose reply arrives in the calling thread's default main context,
    // which is pumped meanwhile so an item served from this very thread can answer.
    GVariant* call(const Item& item, const char* interface, const char* method, GVariant* parameters,
                   const GVariantType* replyType) {
        // Lives on this stack frame and is written by the callback. The reply is null after an
        // error, a timeout or a reply of another type; otherwise the caller owns it and must unref
        // it.
        struct Result {
            bool done = false;
            GVariant* value = nullptr;
        } result;
        g_dbus_connection_call(
            connection, item.busName.c_str(), item.objectPath.c_str(), interface, method, parameters, replyType,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* async, gpointer data) {
                auto* out = static_cast<Result*>(data);
                out->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), async, nullptr);
                out->done = true;
            },
            &result);
        // The pump allows 10 seconds and the bus call gives up after 5000 ms, so even an item that
        // never answers completes the callback while result still exists. Keep the call's limit
        // below the pump's.
        pumpUntil(10, [&] { return result.done; });
        return result.value;
    }
};

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher() : impl_(std::make_unique<Impl>()) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        std::string message = error ? error->message : "no session bus";
        if (error) g_error_free(error);
        throw std::runtime_error("Fake watcher: " + message);
    }
    // Opens a separate connection instead of the shared session one, so the watcher is a different
    // peer from a tray item in the same process. The message bus flag makes GDBus say hello and
    // obtain a unique name.
    impl_->connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!impl_->connection) {
        std::string message = error ? error->message : "cannot connect";
        if (error) g_error_free(error);
        throw std::runtime_error("Fake watcher: " + message);
    }
    impl_->node = g_dbus_node_info_new_for_xml(watcherXml, nullptr);
    impl_->context = g_main_context_new();
    impl_->loop = g_main_loop_new(impl_->context, FALSE);
    impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
    // The worker may settle the name before this lock is taken. The predicate reads the flags
    // first, so a notification sent early is not missed.
    std::unique_lock lock(impl_->mutex);
    bool settled =
        impl_->ready.wait_for(lock, std::chrono::seconds(10), [&] { return impl_->nameAcquired || impl_->nameLost; });
    if (!settled || !impl_->nameAcquired) {
        // The worker's callbacks take this mutex, so joining it with the lock held could deadlock.
        lock.unlock();
        impl_->stop();
        throw std::runtime_error("Fake watcher: org.kde.StatusNotifierWatcher is taken");
    }
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() { impl_->stop(); }

// Returns a copy, so callers can iterate, and even pump the main context, without holding the
// lock.
std::vector<FakeStatusNotifierWatcher::Item> FakeStatusNotifierWatcher::items() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->items;
}

std::optional<FakeStatusNotifierWatcher::Item> FakeStatusNotifierWatcher::waitForItem(
    double timeoutSeconds, const std::optional<Item>& except) {
    std::optional<Item> found;
    pumpUntil(timeoutSeconds, [&] {
        for (const auto& item : items()) {
            if (!except || !(item == *except)) {
                found = item;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<FakeStatusNotifierWatcher::Item> FakeStatusNotifierWatcher::waitForItem(double timeoutSeconds,
                                                                                     const std::string& id) {
    std::optional<Item> found;
    // Each round asks the listed items for their Id over the bus, which pumps the main context
    // again inside this pump. An item without an Id yields nothing and does not match. A silent
    // item can hold up a round for the full call timeout, so the wait may run past timeoutSeconds.
    pumpUntil(timeoutSeconds, [&] {
        for (const auto& item : items()) {
            if (itemProperty(item, "Id") == id) {
                found = item;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool FakeStatusNotifierWatcher::waitForItemGone(const Item& item, double timeoutSeconds) {
    return pumpUntil(timeoutSeconds, [&] {
        for (const auto& existing : items())
            if (existing == item) return false;
        return true;
    });
}

std::optional<std::string> FakeStatusNotifierWatcher::itemProperty(const Item& item, const std::string& name) {
    GVariant* reply =
        impl_->call(item, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()), G_VARIANT_TYPE("(v)"));
    if (!reply) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::optional<std::string> text;
    // Menu is an object path while Id and Title are plain strings, and the same getter reads both.
    // Other types, such as a boolean, give nothing. The text is copied before the variants that
    // own it are released.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
        text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
}

// Takes two steps: the item's Menu property names the object path, then GetLayout is called on
// that path at the same bus name. If either fails the result is empty, which looks the same as a
// menu without entries.
std::vector<FakeStatusNotifierWatcher::MenuEntry> FakeStatusNotifierWatcher::menu(const Item& item) {
    std::vector<MenuEntry> entries;
    auto path = itemProperty(item, "Menu");
    if (!path) return entries;
    Item menuObject{item.busName, *path};
    const gchar* noNames[] = {nullptr};
    // Asks for the children of root entry 0, one level deep; the empty name list requests all
    // properties.
    GVariant* reply = impl_->call(menuObject, "com.canonical.dbusmenu", "GetLayout",
                                  g_variant_new("(ii^as)", 0, 1, noNames), G_VARIANT_TYPE("(u(ia{sv}av))"));
    if (!reply) return entries;
    guint revision = 0;
    GVariant* root = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
    // The root is a triple of id, properties and children, so index 2 holds the entries. Each is
    // boxed in a variant and has to be unwrapped before its own triple can be read.
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        MenuEntry entry;
        GVariant* properties = nullptr;
        g_variant_get(child, "(i@a{sv}av)", &entry.id, &properties, nullptr);
        const gchar* text = nullptr;
        gboolean flag = FALSE;
        gint32 number = 0;
        // A lookup leaves its target alone when the key is missing or has another type, so the
        // defaults of MenuEntry stand. An entry with only the label "Quit" comes out enabled,
        // visible and with toggleState -1. The flag is a gboolean because GLib writes a full int
        // there, too wide for a bool.
        if (g_variant_lookup(properties, "type", "&s", &text)) entry.type = text;
        if (g_variant_lookup(properties, "label", "&s", &text)) entry.label = text;
        if (g_variant_lookup(properties, "enabled", "b", &flag)) entry.enabled = flag;
        if (g_variant_lookup(properties, "visible", "b", &flag)) entry.visible = flag;
        if (g_variant_lookup(properties, "toggle-type", "&s", &text)) entry.toggleType = text;
        if (g_variant_lookup(properties, "toggle-state", "i", &number)) entry.toggleState = number;
        if (g_variant_lookup(properties, "icon-name", "&s", &text)) entry.iconName = text;
        for (const char* key : {"icon-data", "icon-name"}) {
            // No type is requested, so the image bytes of icon-data count as well as the text of
            // icon-name.
            if (GVariant* icon = g_variant_lookup_value(properties, key, nullptr)) {
                entry.hasIcon = true;
                g_variant_unref(icon);
            }
        }
        entries.push_back(entry);
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);
    return entries;
}

void FakeStatusNotifierWatcher::aboutToShow(const Item& item) {
    auto path = itemProperty(item, "Menu");
    if (!path) return;
    // Waits for the answer, so the program has handled the call before the test reads the menu.
    // The answer itself is dropped.
    GVariant* reply = impl_->call(Item{item.busName, *path}, "com.canonical.dbusmenu", "AboutToShow",
                                  g_variant_new("(i)", 0), G_VARIANT_TYPE("(b)"));
    if (reply) g_variant_unref(reply);
}

void FakeStatusNotifierWatcher::click(const Item& item, int entryId) {
    auto path = itemProperty(item, "Menu");
    if (!path) return;
    // Sends the event with a placeholder value and time of 0. An entry id comes from menu(), and
    // waiting for the reply gives the program the chance to act before the test goes on.
    GVariant* reply = impl_->call(Item{item.busName, *path}, "com.canonical.dbusmenu", "Event",
                                  g_variant_new("(isvu)", entryId, "clicked", g_variant_new_int32(0), 0u), nullptr);
    if (reply) g_variant_unref(reply);
}

std::optional<FakeStatusNotifierWatcher::MenuEntry> FakeStatusNotifierWatcher::entryLabelled(
    const std::vector<MenuEntry>& entries, const std::string& label) {
    // Separators usually carry no label, so an empty label finds the first entry without one.
    for (const auto& entry : entries)
        if (entry.label == label) return entry;
    return std::nullopt;
}

}  // namespace lumetto::testing
