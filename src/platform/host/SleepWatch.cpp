/*
 * Follows logind's sleep signal over a private system bus connection and holds a delay lock so
 * that the program can act before the suspend. The constructor only starts the connection;
 * onConnected then subscribes and asks for the lock, and onInhibited stores its descriptor. Before
 * sleep the callback runs and the lock is closed; after waking a new one is requested. All steps
 * share the Impl, whose address is the callbacks' data.
 */
#include "platform/host/SleepWatch.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace lumetto {

struct SleepWatch::Impl {
    SleepWatch* owner = nullptr;
    GDBusConnection* bus = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    guint subscription = 0;
    int inhibitor = -1;

    ~Impl() {
        // Cancelling comes first: calls still under way then finish with an error, and their
        // callbacks return before they touch this freed object.
        g_cancellable_cancel(cancellable);
        if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
        release();
        if (bus) g_object_unref(bus);
        g_object_unref(cancellable);
    }

    void release() {
        if (inhibitor >= 0) ::close(inhibitor);
        inhibitor = -1;
    }

    // The delay lock: logind waits for its file descriptor to close before suspending.
    void takeInhibitor() {
        // Checks only a lock already held, not a request still unanswered, so two replies can
        // arrive; onInhibited closes the surplus one.
        if (inhibitor >= 0) return;
        g_dbus_connection_call_with_unix_fd_list(
            bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
            g_variant_new("(ssss)", "sleep", "Lumetto", "Saving games before sleep", "delay"), G_VARIANT_TYPE("(h)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, cancellable, &Impl::onInhibited, this);
    }

    static void onInhibited(GObject* source, GAsyncResult* result, gpointer data) {
        GUnixFDList* fds = nullptr;
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds, result, &error);
        if (!reply) {
            // Cancelled (the watch is gone, so `data` is too) or no logind: nothing to hold.
            g_error_free(error);
            return;
        }
        auto* impl = static_cast<Impl*>(data);
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        // The reply carries an index into the list, not a descriptor. The getter duplicates the
        // entry, so `fd` is ours to close, or -1 on failure.
        int fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
        if (impl->inhibitor >= 0) {
            if (fd >= 0) ::close(fd);
        } else {
            impl->inhibitor = fd;
        }
        // Freeing the list closes its own copy of the descriptor. If that stayed open, release
        // would not end the lock and logind would wait out its full delay.
        if (fds) g_object_unref(fds);
        g_variant_unref(reply);
    }

    static void onConnected(GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
        if (!bus) {
            // Cancelled (the watch is gone, so `data` is too) or no system bus: nothing to watch.
            g_error_free(error);
            return;
        }
        auto* impl = static_cast<Impl*>(data);
        // From here the Impl owns this reference and drops it in its destructor, after
        // unsubscribing.
        impl->bus = bus;
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        impl->subscription = g_dbus_connection_signal_subscribe(
            bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
            "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Impl::onPrepareForSleep, impl, nullptr);
        // Asked for after subscribing, so that no sleep signal is missed while a lock is held.
        impl->takeInhibitor();
    }

    static void onPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                  GVariant* parameters, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        gboolean sleeping = FALSE;
        g_variant_get(parameters, "(b)", &sleeping);
        if (sleeping) {
            // The callback must finish before release, because closing the descriptor lets the
            // suspend go ahead.
            if (impl->owner->onWillSleep) impl->owner->onWillSleep();
            impl->release();
        } else {
            // The old lock was given up before sleep, so each wake needs a new one for the next
            // time. The request does not wait, so onDidWake runs before the answer is in.
            impl->takeInhibitor();
            if (impl->owner->onDidWake) impl->owner->onDidWake();
        }
    }
};

SleepWatch::SleepWatch() : impl_(std::make_unique<Impl>()) {
    // A plain pointer back is enough: the watch cannot be copied or moved, and it owns the Impl.
    impl_->owner = this;
    // A private connection: the shared system bus would end the program if the bus went away. Made without
    // waiting: the start goes on while the bus answers.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!address) return;
    g_dbus_connection_new_for_address(address,
                                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, impl_->cancellable, &Impl::onConnected, impl_.get());
    g_free(address);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
SleepWatch::~SleepWatch() = default;

// False until logind has answered, and again from release before a sleep until the answer after
// waking.
bool SleepWatch::holdsInhibitor() const { return impl_->inhibitor >= 0; }

}  // namespace lumetto
