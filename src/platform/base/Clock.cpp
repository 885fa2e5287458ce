#include "platform/base/Clock.h"

namespace lumetto {

namespace {
SystemClock systemClock;
Clock* sharedClock = &systemClock;
}  // namespace

Clock& Clock::shared() { return *sharedClock; }
void Clock::setShared(Clock* clock) { sharedClock = clock ? clock : &systemClock; }

double SystemClock::monotonicNow() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Date SystemClock::now() const {
    using namespace std::chrono;
    return Date::fromUnix(duration<double>(system_clock::now().time_since_epoch()).count());
}

}  // namespace lumetto
