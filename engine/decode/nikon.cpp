// Compressed NEF samples: Huffman-coded differences, some with their low bits dropped, on predictor
// chains per colour, mapped through the linearisation curve that the maker data carries.
#include <algorithm>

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

// A code gives len, the difference's bit count, and shl, how many of its low bits were not stored;
// those come back as half their range.
template <class Bits>
void decode_nikon_row(c_tolvex_core& engine, Bits& bits, const uint16_t* lookup, int width, nikon_chains& chains,
                      int row, uint16_t* out) {
    uint16_t* seed = chains.seed[row & 1];
    uint16_t left[2] = {chains.left[0], chains.left[1]};
    const int min = chains.min, max = chains.max;
    const int columns = engine.raw_width;
    for (int col = 0; col < columns; ++col) {
        bits.fill();
        uint32_t symbol = bits.code(lookup, width);
        int len = symbol & 15, shl = static_cast<int>(symbol >> 4);
        uint32_t stored = bits.bits(len - shl);
        int diff = static_cast<int>(((stored * 2 + 1) << shl) >> 1);
        if (len > 0 && !(diff >> (len - 1) & 1))
            diff -= (1 << len) - (shl == 0);
        uint16_t value;
        if (col < 2)
            value = left[col] = seed[col] = static_cast<uint16_t>(seed[col] + diff);
        else
            value = left[col & 1] = static_cast<uint16_t>(left[col & 1] + diff);
        if (static_cast<uint16_t>(value + min) >= max)
            engine.signal_data_error();
        out[col] = engine.tone_curve[std::clamp<int>(static_cast<int16_t>(value), 0, 0x3FFF)];
    }
    chains.left[0] = left[0];
    chains.left[1] = left[1];
}

} // namespace

void c_tolvex_core::decode_nikon_compressed() {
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
            tone_curve[i] = static_cast<uint16_t>((tone_curve[i - k] * (step - k) + tone_curve[i - k + step] * k) / step);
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

    auto build = [this](int index) {
        const uint8_t* cursor = nikon_code_tables[index];
        return build_huffman_table(cursor, nikon_code_tables[index] + sizeof nikon_code_tables[index]);
    };
    owned_buffer<uint16_t[]> table = build(tree);
    seek_file(raw_data_offset);
    read_bits(-1);
    memory_bits fast(*this);
    shared_bits shared(*this);
    bool on_shared = false;
    const int rows = std::min<int>(height, raw_height + 7); // the frame has 7 spare rows
    for (int row = 0; row < rows; ++row) {
        // Only the sampled curve reads a split row, and its trees (0 and 3) have a successor.
        if (split && row == split) {
            table = build(tree + 1);
            chains.min = 16;
            chains.max += 32;
        }
        uint16_t* out = raw_image.get() + static_cast<size_t>(row) * raw_width;
        if (!on_shared && fast.has(uint64_t{raw_width} * 4)) {
            decode_nikon_row(*this, fast, table.get() + 1, table[0], chains, row, out);
            continue;
        }
        if (!on_shared)
            fast.hand_over();
        on_shared = true;
        decode_nikon_row(*this, shared, table.get() + 1, table[0], chains, row, out);
    }
    if (!on_shared)
        fast.hand_over();
}

} // namespace tolvex
