// RIFF chunks as some cameras write them: nested lists whose only use here is the capture date,
// either as a maker record or as an "IDIT" text.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/core/engine.h"
#include "engine/core/local_time.h"

namespace tolvex {

namespace {
constexpr int max_riff_depth = 16;
} // namespace

void c_tolvex_core::read_riff() {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    byte_order = 0x4949;
    char tag[5] = {};
    read_bytes(tag, 4, 1);
    uint32_t size = read_u32();
    int64_t end = tell_file() + size;
    if (!std::strcmp(tag, "RIFF") || !std::strcmp(tag, "LIST")) {
        read_u32();
        if (riff_depth >= max_riff_depth) { // too deep for a camera's file: skipped whole
            seek_file(end);
            return;
        }
        ++riff_depth;
        while (tell_file() + 7 < end && !file->at_end())
            read_riff();
        --riff_depth;
    } else if (!std::strcmp(tag, "nctg")) {
        while (tell_file() + 7 < end && !file->at_end()) {
            uint16_t i = read_u16();
            uint16_t n = read_u16();
            if ((i == 19 || i == 20) && n == 20)
                read_timestamp(0);
            else
                seek_file(n, io::seek_origin::current);
        }
    } else if (!std::strcmp(tag, "IDIT") && size < 64) {
        char date[65] = {};
        read_bytes(date, 64, 1);
        date[size] = 0;
        char month[64];
        int day, hour, minute, second, year;
        if (std::sscanf(date, "%*s %63s %d %d:%d:%d %d", month, &day, &hour, &minute, &second, &year) == 6) {
            int m = 0;
            while (m < 12 && strcasecmp(months[m], month))
                ++m;
            int64_t seconds = local_time_seconds(year, m + 1, day, hour, minute, second);
            if (seconds > 0)
                timestamp = seconds;
        }
    } else {
        seek_file(size, io::seek_origin::current);
    }
}

} // namespace tolvex
