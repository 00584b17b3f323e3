// Sony's sample codings: the encrypted 16-bit SRF samples, the column-wise ARW differences and the
// 16-pixel ARW2 blocks, with the key stream that also hides the private area of SR2 files.
#include <algorithm>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/decode/difference_steps.h"
#include "engine/decode/memory_bits.h"
#include "engine/decode/sony_tables.h"

namespace tolvex {

namespace {

constexpr int arw_code_width = 15;
// The fast path looks 12 bits ahead; longer codes (rare) are looked up in the full table.
constexpr int arw_lookahead = 12;

// A symbol is the difference length itself.
std::pair<int, int> arw_symbol(int symbol) {
    return {symbol, 0};
}

} // namespace

// The multiplier 48828125 (5^11) is the one under which the private areas of real files decrypt
// into valid directories.
void c_tolvex_core::apply_sony_keystream(uint32_t* words, int count, int start, uint32_t key) {
    uint32_t* pad = sony_pad;
    if (start) {
        for (int k = 0; k < 4; ++k)
            pad[k] = key = key * 48828125u + 1;
        pad[3] = pad[3] << 1 | (pad[0] ^ pad[2]) >> 31;
        for (int k = 4; k < 127; ++k)
            pad[k] = (pad[k - 4] ^ pad[k - 2]) << 1 | (pad[k - 3] ^ pad[k - 1]) >> 31;
        sony_pad_index = 127;
    }
    // The data bytes are a big-endian number whatever the host, so the pad word is XORed in that order.
    bool big_endian_host = host_is_big_endian();
    uint32_t p = sony_pad_index;
    for (int i = 0; i < count; ++i, ++p) {
        uint32_t value = pad[p & 127] = pad[(p + 1) & 127] ^ pad[(p + 65) & 127];
        words[i] ^= big_endian_host ? value : __builtin_bswap32(value);
    }
    sony_pad_index = p;
}

void c_tolvex_core::decode_sony_srf() {
    if (!raw_image) // a header that made the processor allocate the full-colour image instead
        return;
    seek_file(200896);
    int skip = get_byte();
    seek_file(skip * 4 - 1, io::seek_origin::current);
    byte_order = 0x4D4D;
    uint32_t key = read_u32();
    // The key of the samples sits, encrypted with the first key, in a block of ten words.
    seek_file(164600);
    uint32_t head[10] = {};
    read_bytes(head, 1, sizeof head);
    apply_sony_keystream(head, 10, 1, key);
    uint8_t head_bytes[sizeof head];
    std::memcpy(head_bytes, head, sizeof head);
    key = uint32_t{head_bytes[22]} | uint32_t{head_bytes[23]} << 8 | uint32_t{head_bytes[24]} << 16 |
          uint32_t{head_bytes[25]} << 24;

    seek_file(raw_data_offset);
    const int words = raw_width / 2;
    owned_buffer<uint32_t[]> scratch(static_cast<uint32_t*>(guarded_malloc(words + 1, sizeof(uint32_t))));
    fail_memory(scratch.get(), "memory error");
    const bool swap = !host_is_big_endian();
    uint16_t highest = 0;
    for (int row = 0; row < raw_height; ++row) {
        uint16_t* samples = raw_image.get() + static_cast<size_t>(row) * raw_width;
        if (read_bytes(samples, 2, raw_width) < raw_width)
            signal_data_error();
        // The stream runs on through the whole frame; only row 0 starts it.
        std::memcpy(scratch.get(), samples, size_t{4} * words);
        apply_sony_keystream(scratch.get(), words, row == 0, key);
        std::memcpy(samples, scratch.get(), size_t{4} * words);
        for (int col = 0; col < raw_width; ++col) {
            samples[col] = swap ? __builtin_bswap16(samples[col]) : samples[col];
            highest = std::max(highest, samples[col]);
        }
    }
    if (highest >= 0x4000)
        signal_data_error();
    white_level = 0x3FF0;
}

void c_tolvex_core::decode_sony_arw() {
    if (!raw_image) // a header that made the processor allocate the full-colour image instead
        return;
    owned_buffer<uint16_t[]> table(static_cast<uint16_t*>(guarded_malloc(1 << arw_code_width, sizeof(uint16_t))));
    fail_memory(table.get(), "memory error");
    for (int i = 0, at = 0; i < 18; ++i)
        for (int k = 0; k < (1 << arw_code_width) >> (sony_arw_codes[i] >> 8); ++k)
            table[at++] = sony_arw_codes[i];
    uint32_t steps[1 << arw_lookahead];
    build_difference_steps(table.get(), arw_code_width, arw_lookahead, steps, arw_symbol);

    read_bits(-1);
    memory_bits fast(*this);
    bool on_shared = false;
    // The sum runs as 32-bit two's complement, as the hardware adds; taken as unsigned, a negative sum
    // is above 4095 too.
    uint32_t sum = 0, highest = 0;
    const int rows = raw_height, stored = std::min<int>(height, raw_height);
    // Columns are decoded into a strip of their own, one column after the other, and the strip is then
    // copied into the frame row by row: storing straight into the frame would touch a new cache line
    // for every sample.
    constexpr int strip_columns = 16;
    owned_buffer<uint16_t[]> strip(
        static_cast<uint16_t*>(guarded_malloc(uint64_t{strip_columns} * std::max(stored, 1), sizeof(uint16_t))));
    fail_memory(strip.get(), "memory error");
    // One chain of differences, column by column from the right, even rows before odd rows.
    begin_data_units(raw_width);
    for (int last = raw_width - 1; last >= 0; last -= strip_columns) {
        const int first = std::max(last - strip_columns + 1, 0);
        for (int col = last; col >= first; --col) {
            uint16_t* column = strip.get() + static_cast<size_t>(last - col) * stored;
            // Rows 0, 2, 4, ... up to the last, then, when the count is even, 1, 3, 5, ... (row 1 even
            // when there are no rows at all: the jump to it comes before the end test).
            auto decode_column = [&](auto next_difference) {
                auto visit = [&](int row) __attribute__((always_inline)) {
                    sum += static_cast<uint32_t>(next_difference());
                    highest = std::max(highest, sum);
                    if (row < stored)
                        column[row] = static_cast<uint16_t>(sum);
                };
                for (int row = 0; row < rows; row += 2)
                    visit(row);
                if (rows % 2 == 0)
                    for (int row = 1; row < std::max(rows, 2); row += 2)
                        visit(row);
            };
            if (!on_shared && fast.has((uint64_t{raw_height} + 1) * 4)) {
                memory_bits bits = fast;
                decode_column([&bits, &steps, &table] {
                    return next_difference(bits, steps, arw_lookahead, table.get(), arw_code_width, arw_symbol);
                });
                fast = bits;
            } else {
                if (!on_shared)
                    fast.hand_over(*this);
                on_shared = true;
                decode_column([this, &table] {
                    int len = static_cast<int>(read_bits_huffman(arw_code_width, table.get()));
                    return extend_difference(read_bits(len), len);
                });
            }
            data_unit_done();
        }
        // Copied in blocks of 16 rows, so that the rows being written stay in the cache while every
        // strip column is read in order. With an odd number of rows the chain never reaches the odd ones.
        const int step = rows % 2 ? 2 : 1;
        for (int top = 0; top < stored; top += 16)
            for (int col = last; col >= first; --col) {
                const uint16_t* column = strip.get() + static_cast<size_t>(last - col) * stored;
                for (int row = top; row < std::min(top + 16, stored); row += step)
                    raw_image[static_cast<size_t>(row) * raw_width + col] = column[row];
            }
    }
    if (!on_shared)
        fast.hand_over(*this);
    // Recorded once: the flag is all that a data error leaves.
    if (highest > 4095)
        signal_data_error();
}

void c_tolvex_core::decode_sony_arw2() {
    if (!raw_image) // a header that made the processor allocate the full-colour image instead
        return;
    // A block's last offset field reaches up to two bytes past it; spare zero bytes keep that inside.
    owned_buffer<uint8_t[]> data(static_cast<uint8_t*>(guarded_calloc(uint64_t{raw_width} + 32, 1)));
    fail_memory(data.get(), "memory error");
    const bool little = byte_order == 0x4949;
    auto read16 = [little](const uint8_t* p) { return little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]; };
    // Every pixel goes through the curve at twice its value, a quarter of the entry kept.
    uint16_t curve[0x800];
    for (int p = 0; p < 0x800; ++p)
        curve[p] = tone_curve[p * 2] >> 2;
    const int rows = static_cast<int>(std::min<uint64_t>(height, frame_rows()));
    for (int row = 0; row < rows; ++row) {
        read_bytes(data.get(), 1, raw_width);
        uint16_t* out = raw_image.get() + static_cast<size_t>(row) * raw_width;
        const uint8_t* block = data.get();
        for (int col = 0; col < raw_width - 30; block += 16) {
            uint32_t head = sread_u32(block);
            int max = head & 0x7FF, min = head >> 11 & 0x7FF;
            int imax = head >> 22 & 0x0F, imin = head >> 26 & 0x0F;
            int sh = 0;
            while (sh < 4 && 0x80 << sh <= max - min)
                ++sh;
            for (int i = 0, bit = 30; i < 16; ++i, col += 2) {
                int pix;
                if (i == imax) {
                    pix = max;
                } else if (i == imin) {
                    pix = min;
                } else {
                    pix = std::min(((read16(block + (bit >> 3)) >> (bit & 7) & 0x7F) << sh) + min, 0x7FF);
                    bit += 7;
                }
                out[col] = curve[pix];
            }
            // A pair of blocks covers 32 columns, first the even ones, then the odd ones.
            col -= col & 1 ? 1 : 31;
        }
    }
}

} // namespace tolvex
