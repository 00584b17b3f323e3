// The P6 header scanner and the copy of the pixels behind it. Fields beyond 32 bits are refused rather than
// wrapped, and nothing is allocated before the stream is known to hold the pixels its header names.
#include "platform/imaging/ppm.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolvex::imaging {

namespace {

// Reads the header as the pattern "P6\n%d %d\n%d\n" of the C runtime's scanner: each white-space directive
// skips any white space, each field skips white space and reads a signed decimal.
class ppm_header_scanner {
  public:
    ppm_header_scanner(const uint8_t* bytes, size_t size) : at_(bytes), end_(bytes + size) {}

    bool scan(int32_t& width, int32_t& height, int32_t& maximum) {
        return literal('P') && literal('6') && field(width) && field(height) && field(maximum);
    }

  private:
    // White space as the C locale knows it, whatever locale the host set.
    static bool is_space(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
    bool literal(char c) {
        if (at_ == end_ || *at_ != c)
            return false;
        ++at_;
        return true;
    }
    bool field(int32_t& value) {
        while (at_ != end_ && is_space(*at_))
            ++at_;
        const bool negative = at_ != end_ && *at_ == '-';
        if (at_ != end_ && (*at_ == '-' || *at_ == '+'))
            ++at_;
        if (at_ == end_ || !is_digit(*at_))
            return false;
        int64_t v = 0;
        for (; at_ != end_ && is_digit(*at_); ++at_) {
            v = v * 10 + (*at_ - '0');
            if (v > int64_t{INT32_MAX} + 1)
                return false;
        }
        v = negative ? -v : v;
        if (v > INT32_MAX)
            return false;
        value = static_cast<int32_t>(v);
        return true;
    }

    const uint8_t* at_;
    const uint8_t* end_;
};

} // namespace

std::optional<bitmap> decode_ppm(const uint8_t* data, size_t size, uint64_t memory_limit) {
    int32_t w = 0, h = 0, maximum = 0;
    if (!data || size < 12 || !ppm_header_scanner(data, size).scan(w, h, maximum))
        return std::nullopt;
    // The pixels start where the canonical form of the header would end, whatever form the header has.
    char canonical[64];
    const int header_length = std::snprintf(canonical, sizeof canonical, "P6\n%d %d\n%d\n", w, h, maximum);
    const int64_t pixel_bytes = static_cast<int64_t>(size) - header_length;
    // A picture of no pixels is none: no writer is handed an empty picture.
    if (maximum != 255 || w <= 0 || h <= 0 || pixel_bytes < int64_t{w} * h * 3)
        return std::nullopt;
    const uint64_t needed = uint64_t(w) * uint64_t(h) * 3;
    if (needed > memory_limit)
        return std::nullopt;
    auto* pixels = static_cast<uint8_t*>(std::malloc(needed));
    if (!pixels)
        return std::nullopt;
    std::memcpy(pixels, data + header_length, needed);
    return bitmap(static_cast<uint32_t>(w), static_cast<uint32_t>(h), pixel_format::rgb24, false, pixels);
}

} // namespace tolvex::imaging
