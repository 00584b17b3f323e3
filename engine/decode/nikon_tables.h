// The six difference-code descriptions of compressed NEF data, in the 16-count form that
// build_huffman_table reads; each sits in a 32-byte slot whose tail is zero.
#pragma once

#include <cstdint>

namespace tolvex {

extern const uint8_t nikon_code_tables[6][32];

} // namespace tolvex
