// mktime reads the process's time-zone state, which it may load on first use; sessions in different threads
// take turns here, so that no checker has to trust a lock it cannot see inside the C library.
#include "engine/core/local_time.h"

#include <ctime>
#include <mutex>

namespace tolvex {

int64_t local_time_seconds(int year, int month, int day, int hour, int minute, int second) {
    static std::mutex time_zone;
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

} // namespace tolvex
