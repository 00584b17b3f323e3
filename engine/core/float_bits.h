// Single-precision numbers stored as the bits of a 32-bit word, as several containers keep them.
// One conversion for all of them, with no aliasing tricks.
#pragma once

#include <cstdint>
#include <cstring>

namespace tolvex {

inline float float_from_bits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace tolvex
