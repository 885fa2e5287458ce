// The display link's 60 Hz throttle against clocks of other rates.
#include "platform/view/FrameThrottle.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumetto;

namespace {

// Runs made-up clocks through a fresh FrameThrottle each and counts the ticks it admits between
// time 100 and time 110. Every case bounds that count from both sides, while the smallest gap
// between two admitted ticks must not fall below the interval less its slack.
struct ClockCase {
    const char* name;
    double period;  // seconds between ticks
    double jitter;  // alternately added and subtracted
    int expectedAtLeast, expectedAtMost;  // frames admitted in ten seconds
};

TEST(FrameThrottle, AdmitsAtMostSixtyFramesASecondFromAnyClock) {
    const ClockCase cases[] = {
        {"60 Hz frame clock with jitter", 1.0 / 60, 0.001, 600, 601},
        {"16 ms timer", 0.016, 0, 500, 601},
        {"120 Hz", 1.0 / 120, 0, 595, 601},
        {"144 Hz", 1.0 / 144, 0, 480, 601},
        {"240 Hz", 1.0 / 240, 0, 560, 601},
        {"30 Hz passes every frame", 1.0 / 30, 0, 300, 301},
    };
    for (const auto& c : cases) {
        FrameThrottle throttle;
        int admitted = 0;
        double last = -1;
        double smallestGap = 1;
        for (int k = 0;; ++k) {
            double now = 100 + k * c.period + (k % 2 ? c.jitter : -c.jitter);
            // Nothing else ends the loop, so a period must be positive. At 1/30 s the ticks k = 0
            // to 299 fall before 110, which gives 300 frames.
            if (now >= 110) break;
            if (!throttle.admit(now)) continue;
            if (last >= 0) smallestGap = std::min(smallestGap, now - last);
            last = now;
            ++admitted;
        }
        EXPECT_GE(admitted, c.expectedAtLeast) << c.name;
        EXPECT_LE(admitted, c.expectedAtMost) << c.name;
        EXPECT_GE(smallestGap, FrameThrottle::interval - FrameThrottle::slack - 1e-9) << c.name;
    }
}

}  // namespace
