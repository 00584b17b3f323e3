// The JPEG way of sending a signed difference: its bit length, then that many bits holding the value,
// negative values offset by 2^length - 1 so that their top bit is clear.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace tolvex::test {

inline int difference_length(int difference) {
    int magnitude = std::abs(difference), length = 0;
    while (magnitude >> length)
        ++length;
    return length;
}

inline uint32_t difference_bits(int difference, int length) {
    return static_cast<uint32_t>(difference >= 0 ? difference : difference + (1 << length) - 1);
}

} // namespace tolvex::test
