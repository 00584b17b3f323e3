// ORF adaptive coding: each sample's difference is sent as a unary high part and a binary low part
// whose width follows the recent magnitudes of its colour, and added to a gradient-chosen prediction.
#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "engine/core/memory.h"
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

// The prediction from the same-colour neighbours to the left (w), above (n) and above-left (nw): where
// nw lies strictly between w and n (it differs from them in opposite directions), the gradient w + n - nw
// or, when both steps are small, the average; otherwise the neighbour farther from nw. The choices
// follow image noise, so they are made with sign masks: as branches they would mostly mispredict.
inline int predict_olympus(int w, int n, int nw) {
    int dw = std::abs(w - nw), dn = std::abs(n - nw);
    int steep = ((32 - dw) | (32 - dn)) >> 31;
    int between = static_cast<int>(-(int64_t{nw - w} * (n - nw)) >> 63);
    int w_farther = (dn - dw) >> 31;
    int average = (w + n) >> 1;
    int gradient = average + ((w + n - nw - average) & steep);
    int farther = n + ((w - n) & w_farther);
    return farther + ((gradient - farther) & between);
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

// Adds the predictions to the first width residuals of a row; up is the row two above, null for the
// first two rows. Returns the largest sample stored. Each parity's last sample is the next one's left
// neighbour, so the loop takes the columns in pairs and keeps both at hand.
uint16_t predict_olympus_row(const int* residuals, int width, uint16_t* out, const uint16_t* up) {
    uint16_t highest = 0;
    auto put = [&](int col, int pred) {
        out[col] = static_cast<uint16_t>(pred + residuals[col]);
        highest = std::max(highest, out[col]);
        return out[col];
    };
    int left[2] = {0, 0};
    for (int col = 0; col < 2 && col < width; ++col)
        left[col] = put(col, up ? up[col] : 0);
    int even = left[0], odd = left[1], col = 2;
    if (up) {
        for (; col + 1 < width; col += 2) {
            even = put(col, predict_olympus(even, up[col], up[col - 2]));
            odd = put(col + 1, predict_olympus(odd, up[col + 1], up[col - 1]));
        }
        if (col < width)
            put(col, predict_olympus(even, up[col], up[col - 2]));
    } else {
        for (; col + 1 < width; col += 2) {
            even = put(col, even);
            odd = put(col + 1, odd);
        }
        if (col < width)
            put(col, even);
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
    // The bits of a row are read before its predictions are added: two simple loops run faster than
    // one that holds both states.
    owned_buffer<int[]> residuals(static_cast<int*>(guarded_malloc(raw_width, sizeof(int))));
    fail_memory(residuals.get(), "memory error");
    const int rows = std::min<int>(height, raw_height + 7); // the frame has 7 spare rows
    for (int row = 0; row < rows; ++row) {
        uint16_t* out = raw_image.get() + static_cast<size_t>(row) * raw_width;
        const uint16_t* up = row >= 2 ? out - 2 * static_cast<size_t>(raw_width) : nullptr;
        if (!on_shared && fast.has(uint64_t{raw_width} * 4)) {
            memory_bits bits = fast;
            read_olympus_residuals(bits, table, raw_width, residuals.get());
            fast = bits;
        } else {
            if (!on_shared)
                fast.hand_over(*this);
            on_shared = true;
            read_olympus_residuals(shared, table, raw_width, residuals.get());
        }
        // Recorded once per row: the flag is all that a data error leaves.
        if (predict_olympus_row(residuals.get(), std::min<int>(width, raw_width), out, up) > 4095)
            signal_data_error();
    }
    if (!on_shared)
        fast.hand_over(*this);
}

} // namespace tolvex
