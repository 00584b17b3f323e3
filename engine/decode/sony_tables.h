// The difference-length code of Sony ARW data: each entry is code length << 8 | difference length,
// covering 32768 >> code length of the 15-bit windows, in window order.
#pragma once

#include <cstdint>

namespace tolvex {

extern const uint16_t sony_arw_codes[18];

} // namespace tolvex
