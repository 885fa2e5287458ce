#include "platform/host/GLibClock.h"

#include <glib.h>

namespace lumetto {

double GLibClock::monotonicNow() const { return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC; }

Date GLibClock::now() const { return Date::fromUnix(static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC); }

}  // namespace lumetto
