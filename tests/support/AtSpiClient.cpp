/*
 * Starts the accessibility bus and registry as child processes, connects libatspi to them, and
 * turns remote accessible objects into plain AtSpiElement values. Reads go from the desktop to the
 * application with the given pid, then to its window with the given title, then to that window's
 * direct children. Events take another path: a libatspi callback appends them to a list in the
 * session while the main context runs, so they arrive only during waits that pump it. A file-level
 * pointer holds the one session, which start() sets once its checks have passed and stop() clears.
 */
#include "support/AtSpiClient.h"

#include "support/ChildProcess.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <map>
#include <sstream>
#include <utility>

namespace lumetto::testing {

namespace {

// Both paths are absolute because ChildProcess hands them to execve, which does not search PATH.
constexpr const char* busLauncher = "/usr/libexec/at-spi-bus-launcher";
constexpr const char* registry = "/usr/libexec/at-spi2-registryd";

// Only states listed here reach AtSpiElement::states; a test that asks has() for another state
// gets false. The array size must grow with the list.
constexpr std::array<std::pair<AtspiStateType, const char*>, 13> stateNames{{
    {ATSPI_STATE_FOCUSED, "focused"},
    {ATSPI_STATE_FOCUSABLE, "focusable"},
    {ATSPI_STATE_SELECTED, "selected"},
    {ATSPI_STATE_SELECTABLE, "selectable"},
    {ATSPI_STATE_CHECKED, "checked"},
    {ATSPI_STATE_CHECKABLE, "checkable"},
    {ATSPI_STATE_ENABLED, "enabled"},
    {ATSPI_STATE_SENSITIVE, "sensitive"},
    {ATSPI_STATE_VISIBLE, "visible"},
    {ATSPI_STATE_SHOWING, "showing"},
    {ATSPI_STATE_EDITABLE, "editable"},
    {ATSPI_STATE_DEFUNCT, "defunct"},
    {ATSPI_STATE_ACTIVE, "active"},
}};

// Takes ownership of a string that libatspi allocated and frees it after copying. Null, which a
// failed read gives, becomes an empty string.
std::string take(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Copies what the tests need into a value that holds no reference to the object, so the result
// stays usable after the caller unrefs it. The name read is the one whose error is checked; the
// other reads pass no error and leave their field empty on failure.
AtSpiElement read(AtspiAccessible* object) {
    AtSpiElement element;
    element.role = take(atspi_accessible_get_role_name(object, nullptr));
    GError* error = nullptr;
    element.name = take(atspi_accessible_get_name(object, &error));
    if (error) {
        // The object left the program between listing and reading: the list is out of date.
        element.states.insert("defunct");
        g_error_free(error);
    }
    element.description = take(atspi_accessible_get_description(object, nullptr));
    // The state set and the interfaces below come back as references of our own, hence the unref
    // after each use. An object without an interface gives null and its field stays empty.
    if (AtspiStateSet* set = atspi_accessible_get_state_set(object)) {
        for (auto [state, name] : stateNames)
            if (atspi_state_set_contains(set, state)) element.states.insert(name);
        g_object_unref(set);
    }
    if (AtspiAction* action = atspi_accessible_get_action_iface(object)) {
        const int count = atspi_action_get_n_actions(action, nullptr);
        for (int i = 0; i < count; ++i) element.actions.push_back(take(atspi_action_get_action_name(action, i, nullptr)));
        g_object_unref(action);
    }
    if (AtspiValue* value = atspi_accessible_get_value_iface(object)) {
        element.value = take(atspi_value_get_text(value, nullptr));
        g_object_unref(value);
    }
    return element;
}

// Children with their references; the caller unrefs them.
std::vector<AtspiAccessible*> children(AtspiAccessible* object) {
    std::vector<AtspiAccessible*> found;
    GError* error = nullptr;
    // A failed count gives an empty list, the same answer as an object without children.
    const int count = atspi_accessible_get_child_count(object, &error);
    if (error) {
        g_error_free(error);
        return found;
    }
    // A child that vanishes while the loop runs comes back null and is skipped, so the list can be
    // shorter than count.
    for (int i = 0; i < count; ++i)
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) found.push_back(child);
    return found;
}

// Clears the vector as well, so no pointer to a released object is left in it.
void unrefAll(std::vector<AtspiAccessible*>& objects) {
    for (AtspiAccessible* object : objects) g_object_unref(object);
    objects.clear();
}

// Asks the bus daemon whether the name has an owner. No bus, an error or no reply within 1000 ms
// all read as false, which lets start() simply ask again until its own deadline.
bool sessionHasName(const char* name) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    gboolean has = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &has);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return has;
}

// Owns the session between a successful start() and stop(). A start that fails leaves it null, so
// a later call tries from the beginning.
AtSpiSession* current = nullptr;

}  // namespace

// Gives one line per element for failure messages, for example: push button "OK" [focused]. Value
// and description appear only when not empty, and of the states only the three below are shown.
std::string describe(const std::vector<AtSpiElement>& elements) {
    std::ostringstream out;
    for (const auto& e : elements) {
        out << "  " << e.role << " \"" << e.name << "\"";
        if (!e.value.empty()) out << " value \"" << e.value << "\"";
        if (!e.description.empty()) out << " help \"" << e.description << "\"";
        for (const auto* state : {"focused", "selected", "checked"})
            if (e.has(state)) out << " [" << state << "]";
        out << "\n";
    }
    std::string text = out.str();
    return text.empty() ? "  (no element)\n" : text;
}

struct AtSpiSession::Impl {
    // Declared before the registry, so it is destroyed after it: the bus outlasts the daemon that
    // uses it.
    std::unique_ptr<ChildProcess> launcher;
    std::unique_ptr<ChildProcess> registryDaemon;
    AtspiEventListener* listener = nullptr;
    // Grows only from the listener's callback. Nothing trims it but takeEvents().
    std::vector<AtSpiEvent> events;

    // The program's window with that title, referenced; null when it is not there.
    AtspiAccessible* window(pid_t pid, const std::string& title) {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop) return nullptr;
        AtspiAccessible* found = nullptr;
        auto apps = children(desktop);
        for (AtspiAccessible* app : apps) {
            // Once the window is found the loop only runs out; the references are dropped together
            // afterwards.
            if (found || atspi_accessible_get_process_id(app, nullptr) != static_cast<guint>(pid)) continue;
            // Every read goes to the program: a cached name or child list would hide the changes under test.
            // (A cache turned off altogether makes libatspi call the program from inside its own event
            // handling, which deadlocks.)
            atspi_accessible_clear_cache(app);
            auto windows = children(app);
            // The title must match exactly, and the first match wins. The extra reference keeps
            // the window alive when unrefAll drops the list's own.
            for (AtspiAccessible* window : windows)
                if (!found && take(atspi_accessible_get_name(window, nullptr)) == title)
                    found = ATSPI_ACCESSIBLE(g_object_ref(window));
            unrefAll(windows);
        }
        unrefAll(apps);
        g_object_unref(desktop);
        return found;
    }
};

// The order matters: the launcher must own its bus name before the registry starts, and both must
// run before libatspi connects. An early return destroys the half-built session, which ends the
// processes already started. With a session already running, that one is returned and failure is
// left untouched.
AtSpiSession* AtSpiSession::start(std::string& failure) {
    if (current) return current;
    auto session = std::unique_ptr<AtSpiSession>(new AtSpiSession());
    session->impl_ = std::make_unique<Impl>();
    try {
        session->impl_->launcher =
            std::make_unique<ChildProcess>(busLauncher, std::vector<std::string>{"--launch-immediately"},
                                           std::map<std::string, std::string>{});
    } catch (const std::exception& error) {
        failure = std::string("the accessibility bus launcher did not start: ") + error.what();
        return nullptr;
    }
    // ChildProcess throws when fork fails, but a program that cannot be executed only makes the
    // child exit with 127. That case shows up here, as a name that never appears within 10
    // seconds.
    if (!pumpUntil(10, [] { return sessionHasName("org.a11y.Bus"); })) {
        failure = "the accessibility bus launcher took no org.a11y.Bus name on the session bus";
        return nullptr;
    }
    try {
        session->impl_->registryDaemon =
            std::make_unique<ChildProcess>(registry, std::vector<std::string>{}, std::map<std::string, std::string>{});
    } catch (const std::exception& error) {
        failure = std::string("the registry did not start: ") + error.what();
        return nullptr;
    }
    // 0 means connected and 1 means already initialised, so both are accepted.
    if (atspi_init() > 1) {
        failure = "libatspi could not connect to the accessibility bus";
        return nullptr;
    }
    const bool registryAnswers = pumpUntil(10, [] {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop) return false;
        GError* error = nullptr;
        // The count itself is ignored; the call serves as a probe, and no error means the registry
        // answered.
        atspi_accessible_get_child_count(desktop, &error);
        g_object_unref(desktop);
        if (!error) return true;
        g_error_free(error);
        return false;
    });
    if (!registryAnswers) {
        failure = "the registry's desktop object does not answer";
        return nullptr;
    }
    current = session.release();
    return current;
}

// The pointer is cleared before the delete runs, and deleting null does nothing, so stop() may be
// called without a session.
void AtSpiSession::stop() { delete std::exchange(current, nullptr); }

// The listener goes before libatspi shuts down, and libatspi before the daemons it talks to.
// Either process may be null after a failed start. One that outlives SIGTERM by 3 seconds is
// killed by ChildProcess's destructor.
AtSpiSession::~AtSpiSession() {
    if (impl_->listener) g_object_unref(impl_->listener);
    atspi_exit();
    for (auto* process : {impl_->registryDaemon.get(), impl_->launcher.get()}) {
        if (!process || !process->running()) continue;
        process->signal(SIGTERM);
        process->waitForExit(3);
    }
}

std::vector<AtSpiElement> AtSpiSession::windowChildren(pid_t pid, const std::string& title) {
    std::vector<AtSpiElement> elements;
    AtspiAccessible* window = impl_->window(pid, title);
    if (!window) return elements;
    auto objects = children(window);
    for (AtspiAccessible* object : objects) elements.push_back(read(object));
    unrefAll(objects);
    g_object_unref(window);
    return elements;
}

// Reads at least once, even with a zero timeout. A list with a defunct element is never offered to
// accept, but it can be the one returned at the deadline. A missing window reads as an empty list,
// which accept does see, so a predicate that holds for no elements succeeds at once.
std::vector<AtSpiElement> AtSpiSession::waitForChildren(
    pid_t pid, const std::string& title, const std::function<bool(const std::vector<AtSpiElement>&)>& accept,
    std::chrono::milliseconds timeout) {
    std::vector<AtSpiElement> last;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        last = windowChildren(pid, title);
        const bool current =
            std::none_of(last.begin(), last.end(), [](const AtSpiElement& e) { return e.has("defunct"); });
        if ((current && accept(last)) || std::chrono::steady_clock::now() > deadline) return last;
        // The predicate is never true, so this runs the main context for 50 ms between two reads.
        pumpUntil(0.05, [] { return false; });
    }
}

bool AtSpiSession::doAction(pid_t pid, const std::string& title, const std::string& childName,
                            const std::string& actionName) {
    AtspiAccessible* window = impl_->window(pid, title);
    if (!window) return false;
    bool done = false;
    auto objects = children(window);
    for (AtspiAccessible* object : objects) {
        if (take(atspi_accessible_get_name(object, nullptr)) != childName) continue;
        if (AtspiAction* action = atspi_accessible_get_action_iface(object)) {
            const int count = atspi_action_get_n_actions(action, nullptr);
            // Stops at the first action that reports success; if one with this name fails, a later
            // one of the same name is tried.
            for (int i = 0; i < count && !done; ++i)
                if (take(atspi_action_get_action_name(action, i, nullptr)) == actionName)
                    done = atspi_action_do_action(action, i, nullptr);
            g_object_unref(action);
        }
        // Only the first child with this name counts, even when it lacks the action.
        break;
    }
    unrefAll(objects);
    g_object_unref(window);
    return done;
}

// Calls add up: the first creates the one listener, and later ones register more types on it.
void AtSpiSession::listen(const std::vector<std::string>& types) {
    if (!impl_->listener) {
        impl_->listener = atspi_event_listener_new(
            +[](AtspiEvent* event, void* data) {
                auto* impl = static_cast<Impl*>(data);
                AtSpiEvent seen;
                seen.type = event->type ? event->type : "";
                seen.detail1 = event->detail1;
                // The source is read on delivery, so its states are those of that moment and may
                // be newer than the event.
                if (event->source) seen.source = read(event->source);
                impl->events.push_back(std::move(seen));
                // The callback owns the event and must free it.
                g_boxed_free(ATSPI_TYPE_EVENT, event);
            },
            impl_.get(), nullptr);
    }
    for (const auto& type : types) atspi_event_listener_register(impl_->listener, type.c_str(), nullptr);
}

// Empties the list, so a following waitForEvent() sees only events recorded after this call.
std::vector<AtSpiEvent> AtSpiSession::takeEvents() { return std::exchange(impl_->events, {}); }

// Events recorded before the call count too. The match is copied and stays in the list, so the
// same predicate finds it again until takeEvents() is called.
std::optional<AtSpiEvent> AtSpiSession::waitForEvent(const std::function<bool(const AtSpiEvent&)>& accept,
                                                     std::chrono::milliseconds timeout) {
    std::optional<AtSpiEvent> found;
    // Kept across polls so that an event is tested once: after three rejected events the next poll
    // starts at index 3.
    std::size_t looked = 0;
    pumpUntil(std::chrono::duration<double>(timeout).count(), [&] {
        for (; looked < impl_->events.size() && !found; ++looked)
            if (accept(impl_->events[looked])) found = impl_->events[looked];
        return found.has_value();
    });
    return found;
}

}  // namespace lumetto::testing
