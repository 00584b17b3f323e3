// ORF adaptive coding: each sample's difference is sent as a unary high part and a binary low part
// whose width follows the recent magnitudes of its colour, and added to a gradient-chosen prediction.
#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "engine/core/memory.h"
#include "engine/decode/memory_bits.h"
#include "engine/decode/olympus_prediction.h"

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

// Reads one sample's difference (in units of four) and its two low bits. The magnitude is split at
// nbits, the smallest width from 2 + i up that holds the last magnitude shifted right by i.
template <class Reader> __attribute__((always_inline)) inline int
read_olympus_difference(Reader& reader, const uint16_t* table, olympus_carry& c, int& low) {
    reader.fill_for(32);
    int i = c.run < 3 ? 2 : 0;
    // The bit length of last; 0 and 1 count alike, both are below 2 + i.
    int last_bits = 32 - __builtin_clz(static_cast<uint16_t>(c.magnitude) | 1u);
    int nbits = std::max(2 + i, last_bits - i);
    uint32_t b;
    if constexpr (std::is_same_v<Reader, memory_bits>) {
        // All fields of a sample lie in the filled bits, so they are picked at their offsets and consumed
        // in one go; the high part's table is counted instead of looked up.
        b = reader.peek(3);
        reader.skip(3);
        int high = reader.zeros_ahead(12);
        int used = high + (high < 12);
        if (high == 12) {
            high = static_cast<int>(reader.peek_at(used, 16 - nbits) >> 1);
            used += 16 - nbits;
        }
        c.magnitude = high << nbits | static_cast<int>(reader.peek_at(used, nbits));
        reader.skip(used + nbits);
    } else {
        b = reader.bits(3);
        int high = static_cast<int>(reader.code(table, code_width));
        if (high == 12)
            high = static_cast<int>(reader.bits(16 - nbits) >> 1);
        c.magnitude = high << nbits | static_cast<int>(reader.bits(nbits));
    }
    low = b & 3;
    int sign = b & 4 ? -1 : 0;
    int diff = (c.magnitude ^ sign) + c.average;
    c.average = (diff * 3 + c.average) >> 5;
    c.run = c.magnitude > 16 ? 0 : c.run + 1;
    return diff;
}

// Reads one row's residuals (4 x difference + low bits); each column parity has its own carry.
template <class Reader>
void read_olympus_residuals(Reader& reader, const uint16_t* table, int columns, int* residuals) {
    olympus_carry even, odd;
    auto residual = [&](olympus_carry & carry) __attribute__((always_inline)) {
        int low;
        int diff = read_olympus_difference(reader, table, carry, low);
        return diff * 4 | low;
    };
    int col = 0;
    for (; col + 1 < columns; col += 2) {
        residuals[col] = residual(even);
        residuals[col + 1] = residual(odd);
    }
    if (col < columns)
        residuals[col] = residual(even);
}

// Adds the predictions to the first width residuals of Rows consecutive rows; up holds the rows two
// above them, all null for the first two rows. Returns the largest sample stored. Each parity's last
// sample is the next one's left neighbour, a chain that takes the predictor's whole latency; the rows of
// a pair and the two parities are four independent chains, so the loop runs them side by side.
template <int Rows>
uint16_t predict_olympus_rows(const int* const* residuals, int width, uint16_t* const* out, const uint16_t* const* up) {
    uint16_t highest = 0;
    auto put = [&](int r, int col, int pred) __attribute__((always_inline)) {
        uint16_t sample = static_cast<uint16_t>(pred + residuals[r][col]);
        out[r][col] = sample;
        highest = std::max(highest, sample);
        return sample;
    };
    int even[Rows], odd[Rows];
    for (int r = 0; r < Rows; ++r) {
        even[r] = width > 0 ? put(r, 0, up[r] ? up[r][0] : 0) : 0;
        odd[r] = width > 1 ? put(r, 1, up[r] ? up[r][1] : 0) : 0;
    }
    int col = 2;
    if (up[0]) {
        if constexpr (Rows == 2) {
            int w[4] = {even[0], odd[0], even[1], odd[1]};
            col = olympus_row_pair(residuals, width, out, up, w, highest);
            even[0] = w[0], odd[0] = w[1], even[1] = w[2], odd[1] = w[3];
        }
        for (; col + 1 < width; col += 2)
            for (int r = 0; r < Rows; ++r) {
                even[r] = put(r, col, predict_olympus(even[r], up[r][col], up[r][col - 2]));
                odd[r] = put(r, col + 1, predict_olympus(odd[r], up[r][col + 1], up[r][col - 1]));
            }
        if (col < width)
            for (int r = 0; r < Rows; ++r)
                put(r, col, predict_olympus(even[r], up[r][col], up[r][col - 2]));
    } else {
        for (; col + 1 < width; col += 2)
            for (int r = 0; r < Rows; ++r) {
                even[r] = put(r, col, even[r]);
                odd[r] = put(r, col + 1, odd[r]);
            }
        if (col < width)
            for (int r = 0; r < Rows; ++r)
                put(r, col, even[r]);
    }
    return highest;
}

} // namespace

void c_tolvex_core::decode_olympus() {
    if (!raw_image) // a header that made the processor allocate the full-colour image instead
        return;
    uint16_t table[1 << code_width];
    build_olympus_table(table);
    seek_file(7, io::seek_origin::current);
    read_bits(-1);
    memory_bits fast(*this);
    shared_bits shared(*this);
    bool on_shared = false;
    // The bits of two rows are read before their predictions are added: two simple loops run faster
    // than one that holds both states.
    owned_buffer<int[]> residuals(static_cast<int*>(guarded_malloc(uint64_t{raw_width} * 2, sizeof(int))));
    fail_memory(residuals.get(), "memory error");
    const int rows = static_cast<int>(std::min<uint64_t>(height, frame_rows()));
    const int stored = std::min<int>(width, raw_width);
    begin_data_units(static_cast<uint64_t>(std::max(rows, 0)));
    for (int row = 0; row < rows; row += 2) {
        const int pair = std::min(2, rows - row);
        const int* row_residuals[2];
        uint16_t* out[2];
        const uint16_t* up[2];
        for (int r = 0; r < pair; ++r) {
            int* into = residuals.get() + static_cast<size_t>(r) * raw_width;
            if (!on_shared && fast.has(uint64_t{raw_width} * 4)) {
                memory_bits bits = fast;
                read_olympus_residuals(bits, table, raw_width, into);
                fast = bits;
            } else {
                if (!on_shared)
                    fast.hand_over(*this);
                on_shared = true;
                read_olympus_residuals(shared, table, raw_width, into);
            }
            data_unit_done();
            row_residuals[r] = into;
            out[r] = raw_image.get() + static_cast<size_t>(row + r) * raw_width;
            up[r] = row >= 2 ? out[r] - 2 * static_cast<size_t>(raw_width) : nullptr;
        }
        uint16_t highest = pair == 2 ? predict_olympus_rows<2>(row_residuals, stored, out, up)
                                     : predict_olympus_rows<1>(row_residuals, stored, out, up);
        // Recorded once per pair of rows: the flag is all that a data error leaves.
        if (highest > 4095)
            signal_data_error();
    }
    if (!on_shared)
        fast.hand_over(*this);
}

} // namespace tolvex
