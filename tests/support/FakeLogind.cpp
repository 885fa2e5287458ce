/*
 * Plays logind's manager object on the session bus, so that a test can watch a program take and
 * release inhibitors and can announce sleep to it. A thread with its own main context answers the
 * method calls, while the test's thread emits signals and reads the counts; the mutex guards what
 * both touch. Each inhibitor is a pipe: the caller gets the write end, and the read end kept here
 * shows when it is closed.
 */
#include "support/FakeLogind.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lumetto::testing {

namespace {

constexpr const char* managerXml = R"(
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="h" direction="out"/>
    </method>
    <signal name="PrepareForSleep"><arg type="b"/></signal>
  </interface>
</node>)";

}  // namespace

struct FakeLogind::Impl {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    // Parsed once and kept until destruction, since serve() registers the object from its first
    // interface.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(managerXml, nullptr);
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable settled;
    bool owned = false;
    bool lost = false;
    // The read ends of the inhibitor pipes: a hang-up means the holder let go.
    std::vector<int> held;
    // Counts the inhibitors handed out and never goes down; releases are worked out separately
    // from held.
    int taken = 0;

    // Needs no check of the method name, because the interface declares only Inhibit. The four
    // string arguments are not looked at.
    static void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                         GDBusMethodInvocation* invocation, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        int ends[2];
        if (::pipe(ends) != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "pipe");
            return;
        }
        GUnixFDList* fds = g_unix_fd_list_new();
        // The list keeps a duplicate of the descriptor, so our write end is closed right after.
        // Left open, it would keep the pipe from ever reporting a hang-up.
        gint index = g_unix_fd_list_append(fds, ends[1], nullptr);
        ::close(ends[1]);
        {
            std::lock_guard lock(impl->mutex);
            impl->held.push_back(ends[0]);
            ++impl->taken;
        }
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index), fds);
        g_object_unref(fds);
    }

    static void onAcquired(GDBusConnection*, const gchar*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        std::lock_guard lock(impl->mutex);
        impl->owned = true;
        impl->settled.notify_all();
    }

    // Also called when the name could not be had in the first place, which is how the constructor
    // learns of it without waiting out its timeout.
    static void onLost(GDBusConnection*, const gchar*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        std::lock_guard lock(impl->mutex);
        impl->lost = true;
        impl->settled.notify_all();
    }

    void serve() {
        // Makes GDBus deliver the method calls and name callbacks registered below to this
        // context, and so to this thread.
        g_main_context_push_thread_default(context);
        static const GDBusInterfaceVTable vtable{&Impl::onMethod, nullptr, nullptr, {}};
        guint registration = g_dbus_connection_register_object(connection, "/org/freedesktop/login1",
                                                               node->interfaces[0], &vtable, this, nullptr, nullptr);
        // Without queueing, a name that already has an owner leads to onLost at once.
        guint name =
            g_bus_own_name_on_connection(connection, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                         &Impl::onAcquired, &Impl::onLost, this, nullptr);
        g_main_loop_run(loop);
        g_bus_unown_name(name);
        g_dbus_connection_unregister_object(connection, registration);
        g_main_context_pop_thread_default(context);
    }

    // Does nothing without a running thread, so the destructor can call it again after the
    // constructor's failure path has.
    void stop() {
        if (!thread.joinable()) return;
        // Quits from inside the loop's own context. If the loop has not started yet, the request
        // stays queued until it does and is not lost.
        g_main_context_invoke(
            context,
            [](gpointer mainLoop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(mainLoop));
                return G_SOURCE_REMOVE;
            },
            loop);
        thread.join();
    }

    ~Impl() {
        // The thread must have ended before the descriptors, connection and context it uses are
        // released.
        stop();
        for (int fd : held) ::close(fd);
        if (connection) {
            g_dbus_connection_flush_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
};

FakeLogind::FakeLogind() : impl_(std::make_unique<Impl>()) {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) throw std::runtime_error("Fake logind: no session bus");
    // Opens a connection of its own instead of the one g_bus_get_sync shares across the process.
    impl_->connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (!impl_->connection) throw std::runtime_error("Fake logind: cannot connect");
    impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
    std::unique_lock lock(impl_->mutex);
    // The condition is checked before sleeping, so a callback that ran earlier is not missed.
    impl_->settled.wait_for(lock, std::chrono::seconds(10), [&] { return impl_->owned || impl_->lost; });
    if (!impl_->owned) {
        // stop() joins the thread, which may be waiting for this mutex in onAcquired or onLost;
        // holding it here would deadlock.
        lock.unlock();
        impl_->stop();
        throw std::runtime_error("Fake logind: org.freedesktop.login1 is taken");
    }
}

FakeLogind::~FakeLogind() = default;

void FakeLogind::announceSleep(bool sleeping) {
    g_dbus_connection_emit_signal(impl_->connection, nullptr, "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "PrepareForSleep", g_variant_new("(b)", sleeping),
                                  nullptr);
    // Returns once the signal has been written out, not once a receiver has handled it.
    g_dbus_connection_flush_sync(impl_->connection, nullptr, nullptr);
}

int FakeLogind::inhibitorsTaken() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->taken;
}

// Polls the kept read ends without waiting. A hang-up comes when the last copy of the write end is
// closed. The read ends stay open, so a release is counted again on later calls: with three taken
// and one closed, the answer is 1 each time.
int FakeLogind::inhibitorsReleased() {
    std::lock_guard lock(impl_->mutex);
    int released = 0;
    for (int fd : impl_->held) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP)) ++released;
    }
    return released;
}

}  // namespace lumetto::testing
