/*
 * Turns GLib's microsecond counters and the kernel's boot clock into seconds.
 */
#include "platform/host/GLibClock.h"

#include <glib.h>
#include <time.h>

namespace lumetto {

double GLibClock::monotonicNow() const { return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC; }

double GLibClock::awakeOrAsleepNow() const {
    timespec now{};
    // The fallback does not count time spent suspended.
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return monotonicNow();
    // 12 s and 500,000,000 ns give 12.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Date GLibClock::now() const { return Date::fromUnix(static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC); }

}  // namespace lumetto
