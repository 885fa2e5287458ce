/*
 * Finds the hour a clock shows by having GLib convert an instant from UTC into the wrapped zone.
 * Copies of a TimeZone share one immutable GTimeZone, which is released with the last of them.
 */
#include "platform/base/TimeZone.h"

#include <glib.h>

#include <cmath>

namespace lumetto {

struct TimeZone::Zone {
    GTimeZone* zone;
    explicit Zone(GTimeZone* z) : zone(z) {}
    ~Zone() { g_time_zone_unref(zone); }
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;
};

TimeZone TimeZone::local() { return TimeZone(std::make_shared<const Zone>(g_time_zone_new_local())); }

TimeZone TimeZone::named(const std::string& identifier) {
    GTimeZone* zone = g_time_zone_new_identifier(identifier.c_str());
    return TimeZone(std::make_shared<const Zone>(zone ? zone : g_time_zone_new_utc()));
}

int TimeZone::hourOf(Date date) const {
    // Rounds down because the cast below truncates towards zero: -0.5 becomes -1, which is
    // 23:59:59 UTC, not midnight of the next day.
    double unix = std::floor(date.unixSeconds());
    // GDateTime covers years 1 to 9999; anything outside has no hour to count.
    if (!std::isfinite(unix) || unix < -62135596800.0 || unix > 253402300799.0) return -1;
    GDateTime* utc = g_date_time_new_from_unix_utc(static_cast<gint64>(unix));
    if (!utc) return -1;
    GDateTime* there = g_date_time_to_timezone(utc, zone_->zone);
    g_date_time_unref(utc);
    if (!there) return -1;
    int hour = g_date_time_get_hour(there);
    g_date_time_unref(there);
    return hour;
}

}  // namespace lumetto
