// The sleep watch against a stand-in logind on the test bus: it holds a delay inhibitor, reports the coming
// sleep, lets go so the system can suspend, and takes a new inhibitor after resume.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/SleepWatch.h"
#include "support/FakeLogind.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

// The watch reads the system bus address; the test's session bus stands in for it.
class SystemBusIsSessionBus {
public:
    SystemBusIsSessionBus() {
        if (const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) previous_ = previous;
        if (const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", session, 1);
    }
    ~SystemBusIsSessionBus() {
        if (previous_.empty()) {
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        } else {
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_.c_str(), 1);
        }
    }

private:
    std::string previous_;
};

TEST(SleepWatch, ReportsTheComingSleepThenReleasesItsInhibitorAndTakesANewOneAfterResume) {
    SystemBusIsSessionBus bus;
    testing::FakeLogind logind;
    SleepWatch watch;
    int reports = 0;
    bool heldDuringReport = false;
    watch.onWillSleep = [&] {
        ++reports;
        heldDuringReport = watch.holdsInhibitor() && logind.inhibitorsReleased() == 0;
    };
    ASSERT_TRUE(testing::pumpUntil(10, [&] { return watch.holdsInhibitor(); }));
    EXPECT_EQ(logind.inhibitorsTaken(), 1);

    logind.announceSleep(true);
    ASSERT_TRUE(testing::pumpUntil(10, [&] { return reports == 1; }));
    EXPECT_TRUE(heldDuringReport) << "the system must wait while the program saves";
    EXPECT_FALSE(watch.holdsInhibitor());
    EXPECT_TRUE(testing::pumpUntil(10, [&] { return logind.inhibitorsReleased() == 1; }));

    logind.announceSleep(false);
    EXPECT_TRUE(testing::pumpUntil(10, [&] { return watch.holdsInhibitor(); }));
    EXPECT_EQ(logind.inhibitorsTaken(), 2);
    EXPECT_EQ(reports, 1);
}

// A system bus that takes the connection and never says a word.
class SilentBus {
public:
    SilentBus() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket_, 4) != 0)
            ADD_FAILURE() << "no socket for the silent bus";
    }
    ~SilentBus() { ::close(socket_); }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

private:
    TempDir folder_;
    std::string path_ = (folder_.path() / "bus").string();
    int socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ScopedEnv address_{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + path_};
};

TEST(SleepWatch, TheStartDoesNotWaitForTheSystemBusToAnswer) {
    SilentBus bus;
    // Made on a thread of its own, so that a watch that waits fails the test instead of hanging it.
    auto made = std::make_shared<std::promise<bool>>();
    std::future<bool> held = made->get_future();
    std::thread([made] {
        SleepWatch watch;
        made->set_value(watch.holdsInhibitor());
    }).detach();
    ASSERT_EQ(held.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the watch waited for the bus";
    EXPECT_FALSE(held.get());
}

TEST(SleepWatch, WithoutLogindItNeverReports) {
    SystemBusIsSessionBus bus;
    SleepWatch watch;
    bool reported = false;
    watch.onWillSleep = [&] { reported = true; };
    testing::pumpUntil(0.2, [] { return false; });
    EXPECT_FALSE(watch.holdsInhibitor());
    EXPECT_FALSE(reported);
}

}  // namespace
}  // namespace lumetto
