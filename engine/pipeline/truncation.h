// Float-to-integer conversions of the pipeline stages that stay defined for every input.
// Settings and file values can push a product far outside the integer range; these give a fixed answer there.
#pragma once

#include <cstdint>

namespace tolvex {

// Truncated toward zero, saturated to the 32-bit range; a value that is not a number gives 0.
inline int32_t truncate_to_i32(double value) {
    if (!(value > -2147483648.0))
        return value != value ? 0 : INT32_MIN;
    return value < 2147483647.0 ? static_cast<int32_t>(value) : INT32_MAX;
}

// Truncated toward zero and stored as a 16-bit unsigned value: the low 16 bits, as a 16-bit field keeps it.
inline uint16_t truncate_to_u16_bits(double value) {
    if (!(value > -9.2e18 && value < 9.2e18))
        return 0;
    return static_cast<uint16_t>(static_cast<int64_t>(value));
}

// Truncated toward zero into 0 ... 65535; a value that is not a number gives 0.
inline uint16_t clamp_to_u16(float value) {
    if (!(value > 0))
        return 0;
    return value < 65535.0f ? static_cast<uint16_t>(value) : 65535;
}

} // namespace tolvex
