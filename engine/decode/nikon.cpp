// Compressed NEF samples: Huffman-coded differences, some with their low bits dropped, on predictor
// chains per colour, mapped through the linearisation curve that the maker data carries.
#include <algorithm>

#include "engine/core/memory.h"
#include "engine/decode/difference_steps.h"
#include "engine/decode/memory_bits.h"
#include "engine/decode/nikon_tables.h"

namespace tolvex {

namespace {

// Where the difference chains stand between rows: the vertical seeds per row and column parity, the
// horizontal predictors per column parity, and the range a predictor must stay in.
struct nikon_chains {
    uint16_t seed[2][2];
    uint16_t left[2];
    int min;
    int max;
};

// A symbol holds the difference's bit count in its low nibble and, above it, how many of its low bits
// were not stored.
std::pair<int, int> nikon_symbol(int symbol) {
    return {symbol & 15, symbol >> 4};
}

// The fast path looks 12 bits ahead, more than any code is long.
constexpr int lookahead = 12;

// Runs the predictor chains of one row over the differences next() delivers; true when a value left
// the curve's range. Even and odd columns are separate chains, so the loop takes them in pairs.
template <class NextDifference> bool decode_nikon_row(const uint16_t* curve, nikon_chains& chains, int row, int columns,
                                                      uint16_t* out, NextDifference next) {
    const int min = chains.min;
    int highest = 0;
    auto put = [&](int col, uint16_t value) {
        highest = std::max<int>(highest, static_cast<uint16_t>(value + min));
        out[col] = curve[value];
    };
    uint16_t* seed = chains.seed[row & 1];
    uint16_t left[2] = {chains.left[0], chains.left[1]};
    for (int col = 0; col < 2 && col < columns; ++col) {
        left[col] = seed[col] = static_cast<uint16_t>(seed[col] + next());
        put(col, left[col]);
    }
    uint16_t even = left[0], odd = left[1];
    int col = 2;
    for (; col + 1 < columns; col += 2) {
        even = static_cast<uint16_t>(even + next());
        put(col, even);
        odd = static_cast<uint16_t>(odd + next());
        put(col + 1, odd);
    }
    if (col < columns) {
        even = static_cast<uint16_t>(even + next());
        put(col, even);
    }
    chains.left[0] = even;
    chains.left[1] = odd;
    return highest >= chains.max;
}

} // namespace

void c_tolvex_core::decode_nikon_compressed() {
    if (!raw_image) // a header that made the processor allocate the full-colour image instead
        return;
    seek_file(meta_offset);
    int version0 = get_byte(), version1 = get_byte();
    if (version0 == 0x49 || version1 == 0x58)
        seek_file(2110, io::seek_origin::current);
    int tree = version0 == 0x46 ? 2 : 0;
    if (bits_per_sample == 14)
        tree += 3;
    nikon_chains chains{};
    read_u16_array(&chains.seed[0][0], 4);
    chains.max = bits_per_sample >= 0 && bits_per_sample < 15 ? 1 << bits_per_sample : 0;
    int points = read_u16();
    int step = points > 1 ? chains.max / (points - 1) : 0;
    int split = 0;
    if (version0 == 0x44 && version1 == 0x20 && step > 0) {
        // A sampled curve: the points lie step entries apart and the entries between are interpolated.
        for (int i = 0; i < points; ++i)
            tone_curve[i * step] = read_u16();
        for (int i = 0; i < chains.max; ++i) {
            int k = i % step;
            tone_curve[i] =
                static_cast<uint16_t>((tone_curve[i - k] * (step - k) + tone_curve[i - k + step] * k) / step);
        }
        seek_file(int64_t{meta_offset} + 562);
        split = read_u16();
    } else if (version0 != 0x46 && points <= 0x4001) {
        read_u16_array(tone_curve, static_cast<uint32_t>(points));
        chains.max = points;
    }
    // The flat top of a curve is one level: reaching it counts as out of range.
    while (chains.max > 2 && tone_curve[chains.max - 2] == tone_curve[chains.max - 1])
        --chains.max;

    auto build = [](int index) {
        const uint8_t* cursor = nikon_code_tables[index];
        return build_huffman_table(cursor, nikon_code_tables[index] + sizeof nikon_code_tables[index]);
    };
    owned_buffer<uint16_t[]> table = build(tree);
    uint32_t steps[1 << lookahead];
    auto build_steps = [&] { build_difference_steps(table.get() + 1, table[0], lookahead, steps, nikon_symbol); };
    owned_buffer<uint16_t[]> samples(static_cast<uint16_t*>(guarded_malloc(0x10000, sizeof(uint16_t))));
    fail_memory(samples.get(), "memory error");
    for (int v = 0; v < 0x10000; ++v)
        samples[v] = tone_curve[std::clamp<int>(static_cast<int16_t>(v), 0, 0x3FFF)];
    build_steps();
    seek_file(raw_data_offset);
    read_bits(-1);
    memory_bits fast(*this);
    bool on_shared = false;
    const int rows = static_cast<int>(std::min<uint64_t>(height, frame_rows()));
    begin_data_units(static_cast<uint64_t>(std::max(rows, 0)));
    for (int row = 0; row < rows; ++row) {
        // Only the sampled curve reads a split row, and its trees (0 and 3) have a successor.
        if (split && row == split) {
            table = build(tree + 1);
            build_steps();
            chains.min = 16;
            chains.max += 32;
        }
        uint16_t* out = raw_image.get() + static_cast<size_t>(row) * raw_width;
        bool out_of_range;
        if (!on_shared && fast.has(uint64_t{raw_width} * 4)) {
            memory_bits bits = fast;
            out_of_range = decode_nikon_row(samples.get(), chains, row, raw_width, out, [&bits, &steps, &table] {
                return next_difference(bits, steps, lookahead, table.get() + 1, table[0], nikon_symbol);
            });
            fast = bits;
        } else {
            if (!on_shared)
                fast.hand_over(*this);
            on_shared = true;
            out_of_range = decode_nikon_row(samples.get(), chains, row, raw_width, out, [this, &table] {
                auto [len, shl] = nikon_symbol(static_cast<int>(read_huffman_code(table.get())));
                return extend_difference(read_bits(len - shl), len, shl);
            });
        }
        // Recorded once per row: the flag is all that a data error leaves.
        if (out_of_range)
            signal_data_error();
        data_unit_done();
    }
    if (!on_shared)
        fast.hand_over(*this);
}

} // namespace tolvex
