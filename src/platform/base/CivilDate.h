// Calendar arithmetic for the wire date forms, over the C++20 calendar types.
#pragma once

#include <chrono>
#include <cstdint>

namespace lumetto::civil {

// Days since 1970-01-01 of a proleptic Gregorian date (years within ±32767).
inline std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return sys_days{year{static_cast<int>(y)} / month{m} / day{d}}.time_since_epoch().count();
}

inline void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    using namespace std::chrono;
    const year_month_day date{sys_days{days{z}}};
    y = static_cast<int>(date.year());
    m = static_cast<unsigned>(date.month());
    d = static_cast<unsigned>(date.day());
}

inline unsigned daysInMonth(std::int64_t y, unsigned m) {
    using namespace std::chrono;
    return static_cast<unsigned>((year{static_cast<int>(y)} / month{m} / last).day());
}

}  // namespace lumetto::civil
