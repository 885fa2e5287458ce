// A private Secret Service for tests: its own D-Bus session daemon and a gnome-keyring with an unlocked login
// collection, under a fresh HOME and XDG_RUNTIME_DIR. While it lives, DBUS_SESSION_BUS_ADDRESS, HOME and
// XDG_RUNTIME_DIR of this process point at it; the destructor stops both daemons and restores them.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/TempDir.h"

namespace lumetto::testing {

class PrivateKeyring {
public:
    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // False when a daemon could not be started; error() then says why.
    bool isRunning() const { return running_; }
    const std::string& error() const { return error_; }
    const std::string& busAddress() const { return busAddress_; }

    // Runs a command with this keyring's environment; stdin gets the given text. Answers the exit status.
    int run(const std::vector<std::string>& argv, const std::string& input = "") const;
    // Items whose attributes include these two, unlocked and locked together; -1 when the search fails.
    int countItems(const std::string& service, const std::string& account) const;
    // Locks the default collection (the service does this without a prompt; unlocking would need one).
    bool lockDefaultCollection() const;

private:
    bool start();
    void stop();

    TempDir home_;
    TempDir runtime_;
    std::string busAddress_;
    pid_t busPid_ = -1;
    pid_t keyringPid_ = -1;
    bool running_ = false;
    std::string error_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

// Points DBUS_SESSION_BUS_ADDRESS at a bus that does not exist while it lives.
class UnreachableBus {
public:
    UnreachableBus();
    ~UnreachableBus();
    UnreachableBus(const UnreachableBus&) = delete;
    UnreachableBus& operator=(const UnreachableBus&) = delete;

private:
    TempDir folder_;
    std::optional<std::string> saved_;
};

// A bus socket that accepts connections and never answers, so every call runs into its time-out.
class SilentBus {
public:
    SilentBus();
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

private:
    TempDir folder_;
    int socket_ = -1;
    std::optional<std::string> saved_;
};

// GLib keeps one session bus connection per process, so each keychain scenario runs in a fresh copy of the
// test program: the parent test calls runChildScenario with the scenario's full test name; the scenario test
// itself skips unless isChildScenario() answers true.
bool isChildScenario();
struct ChildResult {
    int status = -1;
    std::string output;
};
ChildResult runChildScenario(const std::string& fullTestName);

}  // namespace lumetto::testing
