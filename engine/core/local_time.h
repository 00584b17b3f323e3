// Conversion of a calendar date read from a file into seconds since 1970, taken as local time with
// daylight saving decided by the system, the way the cameras' own clocks are meant; and back to the date.
#pragma once

#include <cstdint>
#include <string>

namespace tolvex {

// year and month as written (2003, 1 ... 12); fields out of range are normalised as mktime does.
int64_t local_time_seconds(int year, int month, int day, int hour, int minute, int second);

// The other way: seconds as local_time_seconds gives them, back to the date and time the camera wrote, as
// "YYYY:MM:DD HH:MM:SS"; empty for 0 (no date) or a time the calendar cannot show.
std::string local_time_text(int64_t seconds);

} // namespace tolvex
