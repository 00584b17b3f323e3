// Huffman-coded PEF samples: the code table comes from the maker data, each code gives the bit length
// of a difference on predictor chains per colour, as in compressed NEF data without a curve.
#include <algorithm>

#include "engine/decode/difference_steps.h"
#include "engine/decode/memory_bits.h"

namespace tolvex {

namespace {

// A symbol is the difference length itself, and no bits are ever dropped.
std::pair<int, int> pentax_symbol(int symbol) {
    return {symbol, 0};
}

constexpr int code_width = 12;

// Runs the chains of one stored row; the largest value comes back for the range test.
template <class NextDifference>
uint16_t decode_pentax_row(uint16_t seed[2], uint16_t left[2], int columns, uint16_t* out, NextDifference next) {
    uint16_t highest = 0;
    for (int col = 0; col < columns; ++col) {
        int diff = next();
        uint16_t value;
        if (col < 2)
            value = left[col] = seed[col] = static_cast<uint16_t>(seed[col] + diff);
        else
            value = left[col & 1] = static_cast<uint16_t>(left[col & 1] + diff);
        out[col] = value;
        highest = std::max(highest, value);
    }
    return highest;
}

} // namespace

void c_tolvex_core::decode_pentax_huffman() {
    if (!raw_image) // a header that made the processor allocate the full-colour image instead
        return;
    seek_file(meta_offset);
    const int codes = (read_u16() + 12) & 15;
    seek_file(12, io::seek_origin::current);
    uint16_t code[15];
    uint8_t length[15];
    for (int c = 0; c < codes; ++c)
        code[c] = read_u16();
    for (int c = 0; c < codes; ++c)
        length[c] = static_cast<uint8_t>(get_byte());
    // Each code covers the 12-bit windows it is a prefix of; windows no code covers stay 0.
    uint16_t table[1 + (1 << code_width)] = {code_width};
    uint16_t* lookup = table + 1;
    bool codes_fit_window = true;
    for (int c = 0; c < codes; ++c) {
        int span = length[c] <= code_width ? (1 << code_width) >> length[c] : 0;
        int last = (code[c] + span - 1) & 0xFFF;
        for (int v = code[c]; v <= last; ++v)
            lookup[v] = static_cast<uint16_t>(length[c] << 8 | c);
        if (code[c] <= last && length[c] > code_width)
            codes_fit_window = false;
    }

    seek_file(raw_data_offset);
    read_bits(-1);
    // A code longer than the window consumes bits it has not looked at; only the shared reader does
    // that exactly, so such a table never takes the fast path.
    memory_bits fast(*this);
    bool on_shared = !codes_fit_window;
    if (on_shared)
        fast.hand_over(*this);
    uint32_t steps[1 << code_width];
    build_difference_steps(lookup, code_width, code_width, steps, pentax_symbol);
    const uint32_t limit = bits_per_sample >= 16 ? 0x10000 : bits_per_sample <= 0 ? 1 : 1u << bits_per_sample;
    uint16_t seed[2][2] = {}, left[2] = {};
    begin_data_units(raw_height);
    for (int row = 0; row < raw_height; ++row) {
        uint16_t* out = raw_image.get() + static_cast<size_t>(row) * raw_width;
        uint16_t highest;
        if (!on_shared && fast.has(uint64_t{raw_width} * 4)) {
            memory_bits bits = fast;
            highest = decode_pentax_row(seed[row & 1], left, raw_width, out, [&bits, &steps, lookup] {
                return next_difference(bits, steps, code_width, lookup, code_width, pentax_symbol);
            });
            fast = bits;
        } else {
            if (!on_shared)
                fast.hand_over(*this);
            on_shared = true;
            highest = decode_pentax_row(seed[row & 1], left, raw_width, out, [this, lookup] {
                int len = static_cast<int>(read_bits_huffman(code_width, lookup));
                return extend_difference(read_bits(len), len);
            });
        }
        // Recorded once per row: the flag is all that a data error leaves.
        if (highest >= limit)
            signal_data_error();
        data_unit_done();
    }
    if (!on_shared)
        fast.hand_over(*this);
}

} // namespace tolvex
