// A stand-in for logind's manager on the test's session bus: hands out sleep inhibitors and announces sleep, so
// a test sees what a program does before the system suspends. Point DBUS_SYSTEM_BUS_ADDRESS at the session
// bus for the program under test.
#pragma once

#include <memory>

namespace lumetto::testing {

class FakeLogind {
public:
    // Owns org.freedesktop.login1 on its own connection, served from its own thread. Throws when it cannot.
    FakeLogind();
    ~FakeLogind();
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    // Emits PrepareForSleep(true) before a suspend, PrepareForSleep(false) after resume.
    void announceSleep(bool sleeping);
    // Inhibitors handed out so far.
    int inhibitorsTaken() const;
    // Inhibitors whose holder has closed every copy of the descriptor.
    int inhibitorsReleased();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumetto::testing
