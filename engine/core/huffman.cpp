// Lookup tables for canonical Huffman codes: one entry per peeked bit pattern, length and symbol in it.
// The description may come from a file, so it is read only up to its end and over-full code sets are cut.
#include "engine/core/engine.h"
#include "engine/core/memory.h"

namespace tolvex {

owned_buffer<uint16_t[]> c_tolvex_core::build_huffman_table(const uint8_t*& cursor, const uint8_t* end) {
    auto next_byte = [&]() -> uint8_t { return cursor < end ? *cursor++ : 0; };
    uint8_t count[17] = {};
    for (int len = 1; len <= 16; ++len)
        count[len] = next_byte();
    int width = 16;
    while (width > 0 && count[width] == 0)
        --width;
    uint32_t entries = 1u << width;
    owned_buffer<uint16_t[]> table(static_cast<uint16_t*>(guarded_calloc(entries + 1, sizeof(uint16_t))));
    fail_memory(table.get(), "memory error");
    table[0] = static_cast<uint16_t>(width);
    uint32_t h = 1;
    for (int len = 1; len <= width; ++len)
        for (int i = 0; i < count[len]; ++i) {
            uint16_t entry = static_cast<uint16_t>(len << 8 | next_byte());
            for (uint32_t j = 0; j < 1u << (width - len) && h <= entries; ++j)
                table[h++] = entry;
        }
    return table;
}

} // namespace tolvex
