/*
 * Gives tests a secret store of their own by starting a message bus and a keyring daemon under
 * temporary folders, and also simulates buses that refuse or never answer. Programs find these
 * through environment variables, which are saved first and put back afterwards. The bus must be up
 * and its address exported before the keyring starts, and one spawn helper starts the daemons, the
 * commands and the child test runs. The environment belongs to the whole process, so these objects
 * should not overlap carelessly.
 */
#include "support/Keyring.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gio/gio.h>

namespace lumetto::testing {

namespace {

// Copies the text, since a later setenv may invalidate the pointer. An unset variable stays
// distinct from an empty one, so restoreEnv can unset it again.
std::optional<std::string> getEnv(const char* name) {
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
}

void restoreEnv(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

struct Spawned {
    pid_t pid = -1;
    int stdinFd = -1;
    int stdoutFd = -1;
};

// Starts argv with the current environment; optionally pipes its stdin and stdout. The child is told to end
// with this process, so a test that dies leaves no daemon behind.
Spawned spawn(const std::vector<std::string>& argv, bool pipeStdin, bool pipeStdout) {
    Spawned child;
    // Close-on-exec keeps the raw pipe ends out of this and other children; dup2 clears the flag
    // on the copies that become stdin and stdout. A stray copy of a write end would keep its
    // reader from seeing end of file.
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipeStdin && ::pipe2(in, O_CLOEXEC) != 0) return child;
    if (pipeStdout && ::pipe2(out, O_CLOEXEC) != 0) return child;
    // Built before the fork, because allocating memory is not allowed in the child. The pointers
    // refer to argv's strings, which outlive the exec.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then no signal would come. A
        // changed parent id reveals that.
        if (::getppid() != parent) ::_exit(127);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(pipeStdin ? in[0] : devNull, 0);
        ::dup2(pipeStdout ? out[1] : devNull, 1);
        ::dup2(devNull, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (pipeStdin) ::close(in[0]);
    // If the parent kept this write end, reading the child's output would never reach end of file.
    if (pipeStdout) ::close(out[1]);
    if (pid < 0) {
        if (pipeStdin) ::close(in[1]);
        if (pipeStdout) ::close(out[0]);
        return child;
    }
    // A pid only says that the fork worked. A program that cannot be executed shows up later as
    // exit status 127, or as output that ends at once.
    child.pid = pid;
    child.stdinFd = pipeStdin ? in[1] : -1;
    child.stdoutFd = pipeStdout ? out[0] : -1;
    return child;
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may accept only part of the text, so the loop goes on from what was written.
        // Errors other than an interruption end it silently.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void stopChild(pid_t pid) {
    // The guard matters: kill with 0 reaches the whole process group, and with -1 every process it
    // may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // Allows 100 rounds of 20 ms, about 2 seconds, for a clean exit before the child is killed.
    // Waiting also reaps it, so no zombie remains.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

GDBusConnection* connect(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    // The test process must survive when its private bus goes away.
    if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

void disconnect(GDBusConnection* connection) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

GVariant* callService(GDBusConnection* connection, const char* method, GVariant* arguments, const char* replyType) {
    GError* error = nullptr;
    // Auto-start is off so that asking does not make the bus launch a service itself. A failure of
    // any kind yields null, which the polling in start() relies on while the daemon is coming up.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", method,
        arguments, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
    g_clear_error(&error);
    return reply;
}

// Whether the Secret Service answers on the bus with a default collection to store into.
std::string defaultCollection(GDBusConnection* connection) {
    std::string path;
    if (GVariant* reply = callService(connection, "ReadAlias", g_variant_new("(s)", "default"), "(o)")) {
        const gchar* text = nullptr;
        g_variant_get(reply, "(&o)", &text);
        // The service answers "/" when the alias points to no collection, so that counts as none
        // and the path stays empty.
        if (text && std::strcmp(text, "/") != 0) path = text;
        g_variant_unref(reply);
    }
    return path;
}

bool secretServiceReady(const std::string& address) {
    GDBusConnection* connection = connect(address);
    if (!connection) return false;
    const bool ready = !defaultCollection(connection).empty();
    disconnect(connection);
    return ready;
}

}  // namespace

// The environment is saved before start() changes it. A failed start is undone right here, so the
// test continues with its former environment and error_ tells the reason.
PrivateKeyring::PrivateKeyring() {
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"})
        savedEnvironment_.emplace_back(name, getEnv(name));
    running_ = start();
    if (!running_) stop();
}

PrivateKeyring::~PrivateKeyring() { stop(); }

bool PrivateKeyring::start() {
    ::chmod(runtime_.path().c_str(), 0700);
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    // The keyring files live under the fresh home, not the tests' shared data folder.
    ::setenv("XDG_DATA_HOME", (home_.path() / ".local/share").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

    // With --nofork the spawned pid stays the daemon's own, which stop() needs in order to end it.
    Spawned bus = spawn({"dbus-daemon", "--session", "--nofork", "--print-address"}, false, true);
    if (bus.pid < 0) {
        error_ = "cannot start dbus-daemon";
        return false;
    }
    busPid_ = bus.pid;
    // Reads one byte at a time up to the newline. If the daemon exits first, the read hits end of
    // file and the line stays empty.
    std::string line;
    char c = 0;
    while (::read(bus.stdoutFd, &c, 1) == 1 && c != '\n') line += c;
    ::close(bus.stdoutFd);
    if (line.empty()) {
        error_ = "dbus-daemon printed no address";
        return false;
    }
    busAddress_ = line;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);

    Spawned keyring = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, true, false);
    if (keyring.pid < 0) {
        error_ = "cannot start gnome-keyring-daemon";
        return false;
    }
    keyringPid_ = keyring.pid;
    // The login collection's password; the daemon reads it from stdin up to end of file.
    writeAll(keyring.stdinFd, "x");
    ::close(keyring.stdinFd);

    // Sleeps up to 200 times 50 ms, 10 seconds in all, plus the time the attempts take. A running
    // daemon is not enough; storing needs a default collection.
    for (int i = 0; i < 200; ++i) {
        if (secretServiceReady(busAddress_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "gnome-keyring-daemon did not offer a default collection";
    return false;
}

// Ends the keyring before the bus it is connected to. Cleared pids and an emptied list make a
// second call, from the destructor after a failed start, do nothing.
void PrivateKeyring::stop() {
    stopChild(keyringPid_);
    keyringPid_ = -1;
    stopChild(busPid_);
    busPid_ = -1;
    for (const auto& [name, value] : savedEnvironment_) restoreEnv(name, value);
    savedEnvironment_.clear();
}

// Closing stdin after the input lets a command that reads to end of file finish. The result is its
// exit status, or -1 if it was not started or died from a signal; its output is discarded.
int PrivateKeyring::run(const std::vector<std::string>& argv, const std::string& input) const {
    Spawned child = spawn(argv, true, false);
    if (child.pid < 0) return -1;
    writeAll(child.stdinFd, input);
    ::close(child.stdinFd);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int PrivateKeyring::countItems(const std::string& service, const std::string& account) const {
    GDBusConnection* connection = connect(busAddress_);
    if (!connection) return -1;
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "service", service.c_str());
    g_variant_builder_add(&attributes, "{ss}", "account", account.c_str());
    int count = -1;
    if (GVariant* reply = callService(connection, "SearchItems", g_variant_new("(a{ss})", &attributes), "(aoao)")) {
        GVariant* unlocked = g_variant_get_child_value(reply, 0);
        GVariant* locked = g_variant_get_child_value(reply, 1);
        // Matches come in two lists, so locked items still count: 1 unlocked and 2 locked give 3.
        // A failed query stays at -1, apart from 0 for no match.
        count = static_cast<int>(g_variant_n_children(unlocked) + g_variant_n_children(locked));
        g_variant_unref(unlocked);
        g_variant_unref(locked);
        g_variant_unref(reply);
    }
    disconnect(connection);
    return count;
}

bool PrivateKeyring::lockDefaultCollection() const {
    GDBusConnection* connection = connect(busAddress_);
    if (!connection) return false;
    bool locked = false;
    const std::string collection = defaultCollection(connection);
    if (!collection.empty()) {
        const gchar* paths[] = {collection.c_str(), nullptr};
        if (GVariant* reply = callService(connection, "Lock", g_variant_new("(^ao)", paths), "(aoo)")) {
            GVariant* done = g_variant_get_child_value(reply, 0);
            // The first list names what was locked at once. If the service wants a prompt instead,
            // the list is empty and the result is false.
            locked = g_variant_n_children(done) == 1;
            g_variant_unref(done);
            g_variant_unref(reply);
        }
    }
    disconnect(connection);
    return locked;
}

bool isChildScenario() { return std::getenv("LUMETTO_CHILD_SCENARIO") != nullptr; }

// Runs this same test binary again for one test. The marker variable is set only around the spawn,
// so the child inherits it and isChildScenario() is false again here.
ChildResult runChildScenario(const std::string& fullTestName) {
    ChildResult result;
    ::setenv("LUMETTO_CHILD_SCENARIO", "1", 1);
    Spawned child = spawn({"/proc/self/exe", "--gtest_filter=" + fullTestName}, false, true);
    ::unsetenv("LUMETTO_CHILD_SCENARIO");
    if (child.pid < 0) return result;
    char buffer[4096];
    // The output is read to its end before waiting. A child that filled the pipe would otherwise
    // block on writing while this process waited for it to exit.
    for (;;) {
        ssize_t n = ::read(child.stdoutFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(child.stdoutFd);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell's convention, so a child ended by SIGABRT, signal 6, reports 134.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Nothing listens at this path, so connecting fails at once, in contrast to SilentBus, where it
// succeeds and the wait comes afterwards.
UnreachableBus::UnreachableBus() : saved_(getEnv("DBUS_SESSION_BUS_ADDRESS")) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder_.path() / "no-bus").string()).c_str(), 1);
}

UnreachableBus::~UnreachableBus() { restoreEnv("DBUS_SESSION_BUS_ADDRESS", saved_); }

SilentBus::SilentBus() : saved_(getEnv("DBUS_SESSION_BUS_ADDRESS")) {
    const auto path = folder_.path() / "silent-bus";
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies one byte less than the field holds into a zeroed structure, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Connections wait in the backlog: connect succeeds, nothing is ever read or answered.
    ::listen(socket_, 16);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path.string()).c_str(), 1);
}

SilentBus::~SilentBus() {
    if (socket_ >= 0) ::close(socket_);
    restoreEnv("DBUS_SESSION_BUS_ADDRESS", saved_);
}

}  // namespace lumetto::testing
