// A time zone that answers the local hour of a date: the user's own, or a named one for tests.
#pragma once

#include <memory>
#include <string>

#include "platform/base/Clock.h"

namespace lumetto {

class TimeZone {
public:
    // The zone the system is set to (TZ, then /etc/localtime).
    static TimeZone local();
    // An IANA identifier ("Europe/Rome") or a fixed offset ("+05:30"); an unknown name gives UTC.
    static TimeZone named(const std::string& identifier);

    // The hour of day, 0–23, that a clock in this zone shows at `date`; -1 for a date it cannot place.
    int hourOf(Date date) const;

private:
    struct Zone;
    explicit TimeZone(std::shared_ptr<const Zone> zone) : zone_(std::move(zone)) {}
    std::shared_ptr<const Zone> zone_;
};

}  // namespace lumetto
