// mktime reads the process's time-zone state, which it may load on first use; sessions in different threads
// take turns here, so that no checker has to trust a lock it cannot see inside the C library.
#include "engine/core/local_time.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace tolvex {

namespace {

std::mutex time_zone;

} // namespace

int64_t local_time_seconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    const std::lock_guard<std::mutex> turn(time_zone);
    return static_cast<int64_t>(std::mktime(&t));
}

std::string local_time_text(int64_t seconds) {
    if (seconds == 0)
        return {};
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    {
        const std::lock_guard<std::mutex> turn(time_zone);
        if (!localtime_r(&t, &local))
            return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

} // namespace tolvex
