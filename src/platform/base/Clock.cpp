/*
 * Reads the system's clocks as seconds in double and keeps the pointer through which the program
 * reaches its current clock.
 */
#include "platform/base/Clock.h"

#include <time.h>

namespace lumetto {

namespace {
SystemClock systemClock;
Clock* sharedClock = &systemClock;
}  // namespace

Clock& Clock::shared() { return *sharedClock; }
// The clock is not owned and must outlive its use; null restores the system clock.
void Clock::setShared(Clock* clock) { sharedClock = clock ? clock : &systemClock; }

double SystemClock::monotonicNow() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::awakeOrAsleepNow() const {
    timespec now{};
    // Without boot time, sleep may go uncounted.
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return monotonicNow();
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Date SystemClock::now() const {
    using namespace std::chrono;
    return Date::fromUnix(duration<double>(system_clock::now().time_since_epoch()).count());
}

}  // namespace lumetto
