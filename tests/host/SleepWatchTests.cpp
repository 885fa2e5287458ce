// The sleep watch against a stand-in logind on the test bus: it holds a delay inhibitor, reports the coming
// sleep, lets go so the system can suspend, and takes a new inhibitor after resume.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/host/SleepWatch.h"
#include "support/FakeLogind.h"
#include "support/FakeStatusNotifierWatcher.h"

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
