// The CRW block coder. Each sample is predicted by the previous one of the same parity inside the
// block's row (512 at a row start); a block's first difference is sent relative to the one before it.
#include "tests/support/crw_encoder.h"

#include <cstddef>
#include <stdexcept>

#include "engine/decode/canon_tables.h"
#include "tests/support/bit_writer.h"

namespace tolvex::test {
namespace {

// The symbols start at byte 16 of the description. Nothing in the array tells how many there are,
// so the caller must pass the right count: 13 for the first code, 162 for the later one.
huffman_code code_of(const uint8_t* description, int symbols) {
    return canonical_code(description, std::vector<uint8_t>(description + 16, description + 16 + symbols));
}

// A run of zeros and a difference as one symbol, its code and the difference's size bits.
void put_difference(bit_writer& out, const huffman_code& code, int run, int d) {
    // Size is the bit length of the magnitude: -5 gives 3 and is sent as -5 + 7 = 2, the bits 010.
    // With a run of 2 the symbol is 0x23. The run must stay below 16 to fit its four bits.
    int size = 0;
    for (int magnitude = d < 0 ? -d : d; magnitude; magnitude >>= 1)
        ++size;
    int symbol = run << 4 | size;
    if (code.length[symbol] == 0)
        throw std::invalid_argument("no code for this run and size");
    out.put(code.code[symbol], code.length[symbol]);
    out.put(static_cast<uint32_t>(d < 0 ? d + (1 << size) - 1 : d), size);
}

void put_symbol(bit_writer& out, const huffman_code& code, int symbol) {
    out.put(code.code[symbol], code.length[symbol]);
}

} // namespace

// Works in bands of eight rows, each cut into 64-sample blocks that run on across row ends. A full
// band needs a width divisible by 8, and a shorter last band must also hold a multiple of 64
// samples, since only whole blocks are coded.
std::vector<uint8_t> encode_crw_raw_data(const std::vector<uint16_t>& samples, int raw_width, int raw_height,
                                         const crw_encoding& how) {
    const huffman_code first = code_of(crw_first_code_descriptions[how.table_set], 13);
    const huffman_code later = code_of(crw_later_code_descriptions[how.table_set], 162);
    const int shift = how.low_bits ? 2 : 0;
    bit_writer coded(true);
    int carry = 0;
    int base[2] = {512, 512};
    uint64_t count = 0;
    for (int row = 0; row < raw_height; row += 8) {
        int rows = raw_height - row < 8 ? raw_height - row : 8;
        const uint16_t* band = samples.data() + static_cast<size_t>(row) * raw_width;
        for (int block = 0; block < rows * raw_width / 64; ++block) {
            int difference[64];
            for (int i = 0; i < 64; ++i) {
                // The count runs through the whole frame because a row may start inside a block:
                // at width 96 the second row begins at sample 32 of the second block.
                if (count++ % static_cast<uint64_t>(raw_width) == 0)
                    base[0] = base[1] = 512;
                int target = band[block * 64 + i] >> shift;
                difference[i] = target - base[i & 1];
                base[i & 1] = target;
            }
            // Only the transmitted number is relative: first differences of 10 and then 12 are
            // sent as 10 and 2. The carry runs on across rows and bands.
            put_difference(coded, first, 0, difference[0] - carry);
            carry = difference[0];
            // Trailing zeros are not sent. The search stops at index 0, whose difference has
            // already been written.
            int last = 63;
            while (last > 0 && difference[last] == 0)
                --last;
            int run = 0;
            for (int i = 1; i <= last; ++i) {
                if (difference[i] == 0) {
                    ++run;
                    continue;
                }
                // 0xF0 stands for sixteen zeros, so a run of 20 becomes one 0xF0 and a run of 4
                // joined to the next difference.
                for (; run > 15; run -= 16)
                    put_symbol(coded, later, 0xF0);
                put_difference(coded, later, run, difference[i]);
                run = 0;
            }
            // Symbol 0 ends the block early; a block whose last difference is nonzero needs no end
            // mark.
            if (last < 63)
                put_symbol(coded, later, 0);
        }
    }

    std::vector<uint8_t> data;
    if (how.low_bits) {
        data.assign(static_cast<size_t>(raw_height) * raw_width / 4, 0);
        // Four samples share a byte, the first in the lowest bits: sample 5 goes to bits 2 and 3
        // of byte 1.
        for (size_t i = 0; i < data.size() * 4; ++i)
            data[i / 4] = static_cast<uint8_t>(data[i / 4] | (samples[i] & 3) << (i % 4 * 2));
    }
    data.resize(data.size() + 514, 0);
    std::vector<uint8_t> stream = coded.take();
    data.insert(data.end(), stream.begin(), stream.end());
    return data;
}

} // namespace tolvex::test
