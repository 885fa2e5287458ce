// Admits display frames at no more than 60 a second, whatever rate the clock behind them ticks at.
#pragma once

#include <algorithm>
#include <limits>

namespace lumetto {

class FrameThrottle {
public:
    static constexpr double interval = 1.0 / 60;
    static constexpr double slack = 0.003;  // clock jitter

    // Answers whether a frame at `now` (monotonic seconds) runs. Each admitted frame is scheduled a whole
    // interval after the previous one's schedule, not after the slack, so that a 144 Hz clock or a timer a
    // little faster than 60 Hz cannot add up to more than 60 frames a second; a late frame starts afresh.
    bool admit(double now) {
        if (now < scheduled_ + interval - slack) return false;
        scheduled_ = std::max(scheduled_ + interval, now);
        return true;
    }

private:
    double scheduled_ = -std::numeric_limits<double>::infinity();
};

}  // namespace lumetto
