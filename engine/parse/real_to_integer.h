// Conversions of file-derived reals into the engine's unsigned fields, defined for every input.
// They give what the x86-64 conversion gives (via a 64-bit integer, low 32 bits kept), 0 for NaN and overflow.
#pragma once

#include <cstdint>

namespace tolvex {

inline uint32_t truncate_to_u32(double value) {
    if (!(value > -9.2e18 && value < 9.2e18))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

} // namespace tolvex
