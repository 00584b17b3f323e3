// The NEF difference coder. Its code tables are written out here again from the format's description,
// so that a fault in the decoder's copy shows up as a mismatch.
#include "tests/support/nikon_encoder.h"

#include <stdexcept>

#include "tests/support/bit_writer.h"
#include "tests/support/difference_coding.h"

namespace tolvex::test {

namespace {

struct code_table {
    uint8_t counts[16];
    std::vector<uint8_t> symbols;
};

// A symbol's low nibble is the difference length, its high nibble the number of low bits left out:
// 0x39 means length 9 with 3 bits dropped, so 6 bits follow the code. The counts of a table must
// add up to its number of symbols; counts not listed are zero.
const code_table tables[6] = {
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 2},
     {0x05, 0x04, 0x03, 0x06, 0x02, 0x07, 0x01, 0x00, 0x08, 0x09, 0x0B, 0x0A, 0x0C, 0x00}},
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 2},
     {0x39, 0x5A, 0x38, 0x27, 0x16, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x0B, 0x0C, 0x0C}},
    {{0, 1, 4, 2, 3, 1, 2}, {0x05, 0x04, 0x06, 0x03, 0x07, 0x02, 0x08, 0x01, 0x09, 0x00, 0x0A, 0x0B, 0x0C}},
    {{0, 1, 4, 3, 1, 1, 1, 1, 1, 2},
     {0x05, 0x06, 0x04, 0x07, 0x08, 0x03, 0x09, 0x02, 0x01, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E}},
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 2},
     {0x08, 0x5C, 0x4B, 0x3A, 0x29, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x0D, 0x0E}},
    {{0, 1, 4, 2, 2, 3, 1, 2},
     {0x07, 0x06, 0x08, 0x05, 0x09, 0x04, 0x0A, 0x03, 0x0B, 0x0C, 0x02, 0x00, 0x01, 0x0D, 0x0E}},
};

// For each difference length the symbol that sends it: exact (no dropped bits) when the table has one.
struct symbol_choice {
    huffman_code code;
    int symbol_of_length[16];
};

symbol_choice choose_symbols(int table) {
    symbol_choice choice{canonical_code(tables[table].counts, tables[table].symbols), {}};
    for (int& s : choice.symbol_of_length)
        s = -1;
    // The first symbol of a length is kept unless it drops bits and a later one does not, so the
    // second 0x0C of table 1 changes nothing. Lengths the table lacks stay at -1, which
    // nikon_encode turns into an exception.
    for (uint8_t s : tables[table].symbols) {
        int& chosen = choice.symbol_of_length[s & 15];
        if (chosen < 0 || (chosen >> 4 && !(s >> 4)))
            chosen = s;
    }
    return choice;
}

} // namespace

std::vector<uint8_t> nikon_meta_block(const nikon_meta& meta, endian order) {
    byte_writer w(order);
    w.u8(meta.version[0]).u8(meta.version[1]);
    // These versions have 2110 bytes ahead of the seeds, which takes the size past 562, so
    // split_row is not written for them.
    if (meta.version[0] == 0x49 || meta.version[1] == 0x58)
        w.fill(2110);
    for (int i = 0; i < 4; ++i)
        w.u16(meta.seeds[i / 2][i % 2]);
    w.u16(static_cast<uint16_t>(meta.curve.size()));
    for (uint16_t v : meta.curve)
        w.u16(v);
    // Without that gap 12 bytes come before the curve, so 275 entries end exactly at 562 and the
    // split row still follows; with 276 it is left out.
    if (w.size() <= 562)
        w.fill(562 - w.size()).u16(meta.split_row);
    return w.take();
}

nikon_stream nikon_encode(const std::vector<uint16_t>& values, int width, int height, const uint16_t seeds[2][2],
                          int table, int split_row) {
    nikon_stream out;
    out.decoded.resize(static_cast<size_t>(width) * height);
    bit_writer bits;
    symbol_choice choice = choose_symbols(table);
    for (int row = 0; row < height; ++row) {
        if (split_row && row == split_row)
            choice = choose_symbols(table + 1);
        for (int col = 0; col < width; ++col) {
            size_t at = static_cast<size_t>(row) * width + col;
            // Predicting from the rebuilt values keeps rounding errors from building up along the
            // row. Steps of two columns or two rows stay on the same colour of a 2 x 2 pattern,
            // and the seeds stand in where neither neighbour exists.
            int predicted = col >= 2   ? out.decoded[at - 2]
                            : row >= 2 ? out.decoded[at - 2 * static_cast<size_t>(width)]
                                       : seeds[row][col];
            int diff = values[at] - predicted;
            int len = difference_length(diff);
            int symbol = choice.symbol_of_length[len];
            if (symbol < 0)
                throw std::runtime_error("nikon_encode: difference out of the table's range");
            int shl = symbol >> 4;
            uint32_t sent = difference_bits(diff, len) >> shl;
            bits.put(choice.code.code[symbol], choice.code.length[symbol]);
            bits.put(sent, len - shl);
            if (shl) { // the decoder puts the middle of the dropped range back
                // With len 9 and shl 3, a sent value of 26 gives (53 << 3) >> 1 = 212. Bit 8 is
                // clear, which marks a negative difference, so the result is 212 - 512 = -300.
                diff = static_cast<int>(((sent * 2 + 1) << shl) >> 1);
                if (!(diff >> (len - 1) & 1))
                    diff -= 1 << len;
            }
            out.decoded[at] = static_cast<uint16_t>(predicted + diff);
        }
    }
    out.bytes = bits.take();
    return out;
}

} // namespace tolvex::test
