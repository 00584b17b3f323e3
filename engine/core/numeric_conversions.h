// Conversions of real values into integers that stay defined for every input: file and settings
// values can push a product far outside an integer's range, and the engine must give a fixed answer there.
#pragma once

#include <cmath>
#include <cstdint>

namespace tolvex {

// Truncated toward zero, saturated to the 32-bit range; a value that is not a number gives 0.
inline int32_t truncate_to_i32(double value) {
    if (!(value > -2147483648.0))
        return value != value ? 0 : INT32_MIN;
    return value < 2147483647.0 ? static_cast<int32_t>(value) : INT32_MAX;
}

// Rounded down, saturated to the 32-bit range; a value that is not a number gives 0.
inline int32_t floor_to_i32(double value) {
    return truncate_to_i32(std::floor(value));
}

// What the x86-64 conversion gives for an unsigned 32-bit field (via a 64-bit integer, low 32 bits
// kept); 0 for NaN and values beyond 64 bits.
inline uint32_t truncate_to_u32(double value) {
    if (!(value > -9.2e18 && value < 9.2e18))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(value));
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
