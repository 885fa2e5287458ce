// Time as the core sees it: a monotonic clock for animation and a wall clock for saved dates.
#pragma once

#include <chrono>

namespace lumetto {

// A wall-clock date, stored the way saved files store it: seconds since 2001-01-01 00:00:00 UTC.
struct Date {
    static constexpr double unixOffset = 978307200.0;
    double sinceReference = 0;

    static Date fromUnix(double seconds) { return Date{seconds - unixOffset}; }
    double unixSeconds() const { return sinceReference + unixOffset; }
    Date addingSeconds(double seconds) const { return Date{sinceReference + seconds}; }
    friend auto operator<=>(const Date&, const Date&) = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds from an arbitrary origin; never goes backwards.
    virtual double monotonicNow() const = 0;
    // Seconds from an arbitrary origin that also count the time the machine slept (CLOCK_BOOTTIME).
    virtual double awakeOrAsleepNow() const = 0;
    virtual Date now() const = 0;

    // The clock of the running program; tests may replace it.
    static Clock& shared();
    static void setShared(Clock* clock);
};

class SystemClock final : public Clock {
public:
    double monotonicNow() const override;
    double awakeOrAsleepNow() const override;
    Date now() const override;
};

// A clock that moves only when told to, for tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double monotonic = 1000.0, Date date = Date{800000000.0})
        : monotonic_(monotonic), boot_(monotonic), date_(date) {}
    double monotonicNow() const override { return monotonic_; }
    double awakeOrAsleepNow() const override { return boot_; }
    Date now() const override { return date_; }
    void advance(double seconds) {
        monotonic_ += seconds;
        boot_ += seconds;
        date_.sinceReference += seconds;
    }
    // The machine sleeps that long: the monotonic clock stands still, the others go on.
    void sleep(double seconds) {
        boot_ += seconds;
        date_.sinceReference += seconds;
    }
    void setDate(Date date) { date_ = date; }

private:
    double monotonic_;
    double boot_;
    Date date_;
};

}  // namespace lumetto
