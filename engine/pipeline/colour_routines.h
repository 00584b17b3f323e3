// The builds of the colour-conversion kernel this library holds, one per kind of vector unit, and the
// choice an engine starts with. Every build gives the same pixels and histogram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvex {

// Converts count pixels from source to destination (which may be the same) with the 3 x 4 matrix, using
// n camera channels, and adds each output pixel's channels 0 ... n - 1 to histogram (bins of value >> 3).
using convert_pixels_routine = void (*)(const uint16_t* source, uint16_t* destination, size_t count,
                                        const float (*matrix)[4], int n, uint32_t (*histogram)[0x2000]);

struct colour_routine {
    const char* name;
    convert_pixels_routine convert;
};

// The builds this processor can run: the portable one first, the fastest last.
std::vector<colour_routine> colour_routines();

// The fastest of them, found once.
convert_pixels_routine fastest_colour_routine();

} // namespace tolvex
