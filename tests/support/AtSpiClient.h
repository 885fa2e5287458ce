// A screen reader's view of another program, for tests: the real AT-SPI bus and registry started inside the
// test's D-Bus session, and a libatspi client that reads a program's window tree and hears its events.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumetto::testing {

class ChildProcess;

// One accessible object as the client read it.
struct AtSpiElement {
    std::string role;  // the role's AT-SPI name: "push button", "check box", "panel", …
    std::string name;
    std::string description;
    std::string value;  // the value interface's text, empty without one
    std::set<std::string> states;  // "focused", "selected", "checked", "enabled", "showing", "visible", …
    std::vector<std::string> actions;

    bool has(const std::string& state) const { return states.count(state) > 0; }
};

std::string describe(const std::vector<AtSpiElement>& elements);

// An event the client received.
struct AtSpiEvent {
    std::string type;  // "object:state-changed:focused", …
    int detail1 = 0;
    AtSpiElement source;
};

// The accessibility bus (at-spi-bus-launcher) and the registry (at-spi2-registryd) in the current session bus,
// and the client connected to them; one per test program, since libatspi connects once.
class AtSpiSession {
public:
    // Starts them, or answers the reason they could not start.
    static AtSpiSession* start(std::string& failure);
    static void stop();

    // The children of the program's window with that title; empty when the program or window is not there.
    std::vector<AtSpiElement> windowChildren(pid_t pid, const std::string& title);
    // Waits (running the main context, so events arrive) until the children satisfy `accept`; answers the last read.
    std::vector<AtSpiElement> waitForChildren(pid_t pid, const std::string& title,
                                              const std::function<bool(const std::vector<AtSpiElement>&)>& accept,
                                              std::chrono::milliseconds timeout);
    // Runs the named action of the first child with that name; false when there is no such child or action.
    bool doAction(pid_t pid, const std::string& title, const std::string& childName, const std::string& action);

    // Records every event of these types (for example "object:state-changed:focused") from now on.
    void listen(const std::vector<std::string>& types);
    std::vector<AtSpiEvent> takeEvents();
    std::optional<AtSpiEvent> waitForEvent(const std::function<bool(const AtSpiEvent&)>& accept,
                                           std::chrono::milliseconds timeout);

    ~AtSpiSession();

private:
    AtSpiSession() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumetto::testing
