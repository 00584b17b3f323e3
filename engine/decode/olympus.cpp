// ORF adaptive coding: each sample's difference is sent as a unary high part and a binary low part
// whose width follows the recent magnitudes of its colour, and added to a gradient-chosen prediction.
#include <algorithm>
#include <cstdlib>

#include "engine/decode/memory_bits.h"

namespace tolvex {

namespace {

constexpr int code_width = 12;

// The high part is the number of 0 bits before the first 1 (which goes with them); twelve zeros are
// an escape to a longer binary field.
void build_olympus_table(uint16_t* table) {
    int at = 0;
    table[at++] = 12 << 8 | 12;
    for (int n = 11; n >= 0; --n)
        for (int k = 0; k < 2048 >> n; ++k)
            table[at++] = static_cast<uint16_t>((n + 1) << 8 | n);
}

// Per column parity: the last magnitude, its running average and the run of small magnitudes.
struct olympus_carry {
    int magnitude = 0, average = 0, run = 0;
};

// Reads one sample's difference (in units of four) and its two low bits.
template <class Reader> int read_olympus_difference(Reader& reader, const uint16_t* table, olympus_carry& c, int& low) {
    int i = c.run < 3 ? 2 : 0;
    int nbits = 2 + i;
    while (static_cast<uint16_t>(c.magnitude) >> (nbits + i))
        ++nbits;
    uint32_t b = reader.bits(3);
    low = b & 3;
    int sign = b & 4 ? -1 : 0;
    int high = static_cast<int>(reader.code(table, code_width));
    if (high == 12)
        high = static_cast<int>(reader.bits(16 - nbits) >> 1);
    c.magnitude = high << nbits | static_cast<int>(reader.bits(nbits));
    int diff = (c.magnitude ^ sign) + c.average;
    c.average = (diff * 3 + c.average) >> 5;
    c.run = c.magnitude > 16 ? 0 : c.run + 1;
    return diff;
}

// The prediction from the same-colour neighbours to the left (w), above (n) and above-left (nw).
int predict_olympus(int w, int n, int nw) {
    if ((w < nw && nw < n) || (n < nw && nw < w)) {
        if (std::abs(w - nw) > 32 || std::abs(n - nw) > 32)
            return w + n - nw;
        return (w + n) >> 1;
    }
    return std::abs(w - nw) > std::abs(n - nw) ? w : n;
}

// One row; up is the row two above, null for the first two rows. Returns the largest sample stored.
template <class Reader> uint16_t decode_olympus_row(Reader& reader, const uint16_t* table, int columns, int width,
                                                    uint16_t* out, const uint16_t* up) {
    olympus_carry carry[2];
    uint16_t highest = 0;
    for (int col = 0; col < columns; ++col) {
        reader.fill_for(32);
        int low;
        int diff = read_olympus_difference(reader, table, carry[col & 1], low);
        if (col >= width)
            continue;
        int pred = col < 2 ? (up ? up[col] : 0)
                   : up    ? predict_olympus(out[col - 2], up[col], up[col - 2])
                           : out[col - 2];
        out[col] = static_cast<uint16_t>(pred + (diff * 4 | low));
        highest = std::max(highest, out[col]);
    }
    return highest;
}

} // namespace

void c_tolvex_core::decode_olympus() {
    uint16_t table[1 << code_width];
    build_olympus_table(table);
    seek_file(7, io::seek_origin::current);
    read_bits(-1);
    memory_bits fast(*this);
    shared_bits shared(*this);
    bool on_shared = false;
    const int rows = std::min<int>(height, raw_height + 7); // the frame has 7 spare rows
    for (int row = 0; row < rows; ++row) {
        uint16_t* out = raw_image.get() + static_cast<size_t>(row) * raw_width;
        const uint16_t* up = row >= 2 ? out - 2 * static_cast<size_t>(raw_width) : nullptr;
        uint16_t highest;
        if (!on_shared && fast.has(uint64_t{raw_width} * 4)) {
            memory_bits bits = fast;
            highest = decode_olympus_row(bits, table, raw_width, width, out, up);
            fast = bits;
        } else {
            if (!on_shared)
                fast.hand_over(*this);
            on_shared = true;
            highest = decode_olympus_row(shared, table, raw_width, width, out, up);
        }
        // Recorded once per row: the flag is all that a data error leaves.
        if (highest > 4095)
            signal_data_error();
    }
    if (!on_shared)
        fast.hand_over(*this);
}

} // namespace tolvex
