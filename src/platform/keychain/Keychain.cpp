/*
 * Reads, stores and removes secrets in the desktop's Secret Service through libsecret, each found
 * by a service and account pair. The three operations hand their blocking D-Bus work to
 * runBounded, which runs it on a worker thread, and the work opens its own Session there. A call
 * that outlasts the time-out starts a backoff, during which further calls fail at once. The
 * time-out and the backoff are shared by the whole process, so one slow call affects the others.
 * ChangeWatch works apart from this path and listens for the store's change signals on the shared
 * session bus connection.
 */
#include "platform/keychain/Keychain.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <libsecret/secret.h>

namespace lumetto::keychain {

namespace {

// With the initial time-out of 2000 ms, a call that hangs returns its failure after about 2
// seconds, and calls made in the 30 seconds after that return theirs without starting a thread.
// Only a time-out sets this; a call that fails in time does not.
constexpr auto backoffDuration = std::chrono::seconds(30);

std::atomic<long long> timeoutMs{2000};
std::mutex backoffMutex;
std::chrono::steady_clock::time_point backoffUntil{};

// Takes over the reference it is given and adds none, so it fits functions that return a new
// reference. Assigning to object directly does not release an earlier one, which is why a Session
// is opened only once.
template <class T>
struct GObjectRef {
    T* object = nullptr;
    GObjectRef() = default;
    explicit GObjectRef(T* o) : object(o) {}
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef() {
        if (object) g_object_unref(object);
    }
    T* get() const { return object; }
};

// Pass the address of error to one GLib call at a time: GLib expects the pointer to be null on
// entry.
struct ErrorRef {
    GError* error = nullptr;
    ~ErrorRef() {
        if (error) g_error_free(error);
    }
};

// Whether the environment names a session bus. GLib would otherwise launch a bus of its own.
std::optional<std::string> sessionBusAddress() {
    // An explicit address wins; an empty variable counts as unset. Otherwise the usual socket is
    // tried: XDG_RUNTIME_DIR "/run/user/1000" gives "unix:path=/run/user/1000/bus" if that file
    // exists.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        const auto socket = std::filesystem::path(runtime) / "bus";
        if (std::filesystem::exists(socket, ec)) return "unix:path=" + socket.string();
    }
    return std::nullopt;
}

// A service object of its own per call, so nothing outlives the call: once it is dropped, the next call
// connects afresh to the bus that the environment names then.
struct Session {
    GObjectRef<SecretService> service;

    bool open(GCancellable* cancellable) {
        if (!sessionBusAddress()) return false;
        ErrorRef error;
        service.object =
            secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable, &error.error);
        if (!service.object) return false;
        // A keyring that goes away must not end the program, which GLib's bus connection does by default.
        g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service.object)), FALSE);
        // Covers the D-Bus calls made through this proxy after opening. The opening itself is
        // bounded by the cancellable and by the wait in runBounded.
        g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service.object), static_cast<gint>(timeoutMs.load()));
        return true;
    }
};

// The table borrows its strings and frees none of them, so both arguments must outlive it. The
// callers pass strings captured by their work function, which live until the work returns.
struct Attributes {
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    Attributes(const std::string& service, const std::string& account) {
        g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    ~Attributes() { g_hash_table_unref(table); }
};

// Owns the list and a reference to each item in it. An item pointer taken from the list, such as
// the one findItem returns, is valid only while this holder lives.
struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

bool inBackoff() {
    std::lock_guard lock(backoffMutex);
    return std::chrono::steady_clock::now() < backoffUntil;
}

// Runs one call on a worker thread and waits at most the time-out; a late call is cancelled and its result
// dropped.
template <class R>
R runBounded(R failure, std::function<R(GCancellable*)> work) {
    if (inBackoff()) return failure;
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<R> result;
        GCancellable* cancellable = g_cancellable_new();
        ~Shared() { g_object_unref(cancellable); }
    };
    auto shared = std::make_shared<Shared>();
    // The worker may still be running when the caller has given up, so it is detached and holds
    // its own share of the state. For the same reason work must capture its values by copy, never
    // by reference to the caller's stack.
    std::thread([shared, work = std::move(work)] {
        R result = work(shared->cancellable);
        // The work runs without the lock, so the caller can reach its time-out while the worker
        // blocks. Only the handover of the result is guarded.
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();

    std::unique_lock lock(shared->mutex);
    // The predicate also covers a worker that finished before the wait began, whose notification
    // nobody received.
    if (shared->done.wait_for(lock, std::chrono::milliseconds(timeoutMs.load()), [&] { return shared->finished; }))
        return std::move(*shared->result);
    g_cancellable_cancel(shared->cancellable);
    std::lock_guard backoffLock(backoffMutex);
    backoffUntil = std::chrono::steady_clock::now() + backoffDuration;
    return failure;
}

// The first matching item; locked ones are listed but never unlocked here. failed tells a search that could
// not be made from one that found nothing.
SecretItem* findItem(SecretService* service, const Attributes& attributes, bool loadSecret, GCancellable* cancellable,
                     ItemList& holder, bool* failed = nullptr) {
    ErrorRef error;
    const auto flags = loadSecret ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE;
    holder.items = secret_service_search_sync(service, nullptr, attributes.table, flags, cancellable, &error.error);
    // An empty list without an error means that nothing matched. write relies on this difference
    // before it creates an item.
    if (failed) *failed = error.error != nullptr;
    if (error.error || !holder.items) return nullptr;
    return SECRET_ITEM(holder.items->data);
}

}  // namespace

void setTimeout(std::chrono::milliseconds value) { timeoutMs = value.count(); }
std::chrono::milliseconds timeout() { return std::chrono::milliseconds(timeoutMs.load()); }

void resetBackoff() {
    std::lock_guard lock(backoffMutex);
    backoffUntil = {};
}

std::optional<std::string> read(const std::string& service, const std::string& account) {
    return runBounded<std::optional<std::string>>(std::nullopt, [service, account](GCancellable* cancellable)
                                                                    -> std::optional<std::string> {
        Session session;
        if (!session.open(cancellable)) return std::nullopt;
        Attributes attributes(service, account);
        ItemList items;
        SecretItem* item = findItem(session.service.get(), attributes, true, cancellable, items);
        // A locked item reads the same as a missing one: the caller gets nullopt in both cases.
        if (!item || secret_item_get_locked(item)) return std::nullopt;
        SecretValue* value = secret_item_get_secret(item);
        if (!value) return std::nullopt;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        // The bytes belong to value, so they are copied before it is released. The explicit length
        // keeps zero bytes inside the secret, and a stored secret of length 0 comes back as an
        // empty string, not as nullopt.
        std::string secret(bytes ? bytes : "", bytes ? length : 0);
        secret_value_unref(value);
        return secret;
    });
}

bool write(const std::string& service, const std::string& account, const std::string& label,
           const std::string& secret) {
    return runBounded<bool>(false, [service, account, label, secret](GCancellable* cancellable) {
        Session session;
        if (!session.open(cancellable)) return false;
        Attributes attributes(service, account);
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        bool stored = false;
        ItemList items;
        ErrorRef error;
        bool searchFailed = false;
        if (SecretItem* item = findItem(session.service.get(), attributes, false, cancellable, items, &searchFailed)) {
            // A locked match leaves stored false and creates nothing. For an open match only the
            // secret is replaced; the label is used only for a new item.
            if (!secret_item_get_locked(item))
                stored = secret_item_set_secret_sync(item, value, cancellable, &error.error);
        } else if (!searchFailed) {
            // Only when the item is known to be missing: a second item would leave reads finding the old one.
            // The default collection only when it exists and is open: creating or unlocking one would prompt.
            GObjectRef<SecretCollection> collection(secret_collection_for_alias_sync(
                session.service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error.error));
            if (collection.get() && !secret_collection_get_locked(collection.get())) {
                GObjectRef<SecretItem> created(secret_item_create_sync(collection.get(), nullptr, attributes.table,
                                                                       label.c_str(), value, SECRET_ITEM_CREATE_NONE,
                                                                       cancellable, &error.error));
                stored = created.get() != nullptr;
            }
        }
        // This value has no owning wrapper, so every path above has to reach this line; an early
        // return added there would leak it.
        secret_value_unref(value);
        return stored;
    });
}

bool remove(const std::string& service, const std::string& account) {
    return runBounded<bool>(false, [service, account](GCancellable* cancellable) {
        Session session;
        if (!session.open(cancellable)) return false;
        Attributes attributes(service, account);
        ItemList items;
        ErrorRef searchError;
        // SECRET_SEARCH_ALL asks for every match, where findItem's search gives only the first, so
        // duplicates under the same service and account are removed as well.
        items.items = secret_service_search_sync(session.service.get(), nullptr, attributes.table, SECRET_SEARCH_ALL,
                                                 cancellable, &searchError.error);
        if (searchError.error) return false;
        for (GList* node = items.items; node; node = node->next) {
            SecretItem* item = SECRET_ITEM(node->data);
            if (secret_item_get_locked(item)) continue;
            // A fresh error for each item, since GLib needs a null pointer on entry; one failed
            // deletion does not stop the loop.
            ErrorRef error;
            secret_item_delete_sync(item, cancellable, &error.error);
        }
        // Finding no match also counts as success; false comes from a missing session, a failed
        // search, a time-out or the backoff.
        return true;
    });
}

}  // namespace lumetto::keychain

namespace lumetto::keychain {

// Without a session bus the constructor returns before subscribing, and the watch stays silent.
// GLib delivers the signals in the main context that is the thread's default here, so onChange
// runs only while that context is iterated.
ChangeWatch::ChangeWatch(std::function<void()> onChange) {
    if (!sessionBusAddress()) return;
    ErrorRef error;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error.error);
    if (!connection) return;
    // g_bus_get_sync returns the connection shared by the whole process, so this setting also
    // holds for its other users.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    connection_ = connection;
    // Items change on the collections; a collection unlocked or replaced is told on the service. Any sender: the
    // store's well-known name may not be owned yet when the watch starts.
    constexpr const char* interfaces[] = {"org.freedesktop.Secret.Collection", "org.freedesktop.Secret.Service"};
    for (int i = 0; i < 2; ++i) {
        // Each subscription gets its own heap copy of onChange, which GLib deletes through the
        // last argument once the subscription is gone. The callback therefore never touches the
        // ChangeWatch itself.
        subscriptions_[i] = g_dbus_connection_signal_subscribe(
            connection, nullptr, interfaces[i], nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
                (*static_cast<std::function<void()>*>(data))();
            },
            new std::function<void()>(onChange), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
}

ChangeWatch::~ChangeWatch() {
    if (!connection_) return;
    auto* connection = static_cast<GDBusConnection*>(connection_);
    // Dropping the reference alone would not end the subscriptions, because the shared connection
    // can live on and keep calling onChange. They are removed first, while the connection is still
    // held.
    for (unsigned id : subscriptions_)
        if (id) g_dbus_connection_signal_unsubscribe(connection, id);
    g_object_unref(connection);
}

}  // namespace lumetto::keychain
