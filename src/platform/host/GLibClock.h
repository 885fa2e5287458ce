// The running program's clock on the GLib main loop's own time base.
#pragma once

#include "platform/base/Clock.h"

namespace lumetto {

class GLibClock final : public Clock {
public:
    // Seconds of the clock that GLib timeouts and the GDK frame clock measure against.
    double monotonicNow() const override;
    double awakeOrAsleepNow() const override;
    Date now() const override;
};

}  // namespace lumetto
