// Builds RW2 block-coded data: 14 pixels per 128-bit group, groups as little-endian numbers read from
// the top bit down, 16 KiB blocks stored rotated by the split.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

struct panasonic_stream {
    std::vector<uint8_t> bytes;
    // What a decoder rebuilds: the input where the coding can hold it, else the nearest it allows.
    std::vector<uint16_t> decoded;
};

// width must be a multiple of 14. Each step between pixels of a colour uses the smallest shift that
// keeps the triple exact, falling back to the one with the least error.
panasonic_stream panasonic_encode(const std::vector<uint16_t>& values, int width, int height, uint32_t split = 0x2008);

} // namespace tolvex::test
