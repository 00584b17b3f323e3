// Conversion of a calendar date read from a file into seconds since 1970, taken as local time with
// daylight saving decided by the system, the way the cameras' own clocks are meant.
#pragma once

#include <cstdint>
#include <ctime>

namespace tolvex {

// year and month as written (2003, 1 ... 12); fields out of range are normalised as mktime does.
inline int64_t local_time_seconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

} // namespace tolvex
