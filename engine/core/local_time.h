// Conversion of a calendar date read from a file into seconds since 1970, taken as local time with
// daylight saving decided by the system, the way the cameras' own clocks are meant.
#pragma once

#include <cstdint>

namespace tolvex {

// year and month as written (2003, 1 ... 12); fields out of range are normalised as mktime does.
int64_t local_time_seconds(int year, int month, int day, int hour, int minute, int second);

} // namespace tolvex
