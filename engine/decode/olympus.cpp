// ORF adaptive coding: each sample's difference is sent as a unary high part and a binary low part
// whose width follows the recent magnitudes of its colour, and added to a gradient-chosen prediction.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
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

// Adds the predictions to the first width residuals of Rows consecutive rows; up holds the rows two
// above them, all null for the first two rows. Returns the largest sample stored. Each parity's last
// sample is the next one's left neighbour, a chain that takes the predictor's whole latency; the rows of
// a pair and the two parities are four independent chains, so the loop runs them side by side.
// The predictor of two rows at once, from column 2 up to the last whole column pair: the four chains
// (two rows, two parities) are the four lanes of one register, so every step computes four samples.
// w holds the chains' last samples on entry and on return; the largest sample comes back in highest.
int predict_olympus_row_pair(const int* const* residuals, int width, uint16_t* const* out, const uint16_t* const* up,
                             int w[4], uint16_t& highest) {
    auto lanes = [](const uint16_t* row0, const uint16_t* row1, int col) { // the two u16 at col of each row
        uint32_t a, b;
        std::memcpy(&a, row0 + col, 4);
        std::memcpy(&b, row1 + col, 4);
        return _mm_unpacklo_epi16(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b))),
            _mm_setzero_si128());
    };
    auto choose = [](__m128i mask, __m128i a, __m128i b) {
        return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    };
    auto magnitude = [](__m128i d) {
        __m128i sign = _mm_srai_epi32(d, 31);
        return _mm_sub_epi32(_mm_xor_si128(d, sign), sign);
    };
    const __m128i limit = _mm_set1_epi32(32), low16 = _mm_set1_epi32(0xFFFF), bias = _mm_set1_epi32(0x8000);
    __m128i left = _mm_setr_epi32(w[0], w[1], w[2], w[3]);
    __m128i above_left = lanes(up[0], up[1], 0);
    __m128i top = _mm_set1_epi16(-0x8000); // the largest sample, less 0x8000, in each 16-bit lane
    int col = 2;
    for (; col + 1 < width; col += 2) {
        const __m128i above = lanes(up[0], up[1], col);
        const __m128i dw = magnitude(_mm_sub_epi32(left, above_left));
        const __m128i dn = magnitude(_mm_sub_epi32(above, above_left));
        const __m128i steep = _mm_or_si128(_mm_cmpgt_epi32(dw, limit), _mm_cmpgt_epi32(dn, limit));
        const __m128i between =
            _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi32(above_left, left), _mm_cmpgt_epi32(above, above_left)),
                         _mm_and_si128(_mm_cmpgt_epi32(left, above_left), _mm_cmpgt_epi32(above_left, above)));
        const __m128i sum = _mm_add_epi32(left, above);
        const __m128i gradient = choose(steep, _mm_sub_epi32(sum, above_left), _mm_srai_epi32(sum, 1));
        const __m128i pred = choose(between, gradient, choose(_mm_cmpgt_epi32(dw, dn), left, above));
        const __m128i residual =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(residuals[0] + col)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(residuals[1] + col)));
        left = _mm_and_si128(_mm_add_epi32(pred, residual), low16);
        // Samples as signed 16-bit lanes less 0x8000: packing then keeps them exact.
        const __m128i biased = _mm_sub_epi32(left, bias);
        const __m128i packed = _mm_packs_epi32(biased, biased);
        top = _mm_max_epi16(top, packed);
        const __m128i samples = _mm_xor_si128(packed, _mm_set1_epi16(-0x8000));
        const uint32_t row0 = static_cast<uint32_t>(_mm_cvtsi128_si32(samples));
        const uint32_t row1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(samples, 4)));
        std::memcpy(out[0] + col, &row0, 4);
        std::memcpy(out[1] + col, &row1, 4);
        above_left = above;
    }
    alignas(16) int32_t last[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), left);
    for (int k = 0; k < 4; ++k)
        w[k] = last[k];
    alignas(16) int16_t tops[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(tops), top);
    for (int16_t t : tops)
        highest = std::max(highest, static_cast<uint16_t>(t + 0x8000));
    return col;
}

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
            col = predict_olympus_row_pair(residuals, width, out, up, w, highest);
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
    const int rows = std::min<int>(height, raw_height + 7); // the frame has 7 spare rows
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
