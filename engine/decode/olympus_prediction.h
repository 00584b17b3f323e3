// The prediction of ORF adaptive coding and its two-row form, which adds predictions to residuals four
// chains at a time: in SSE2 on x86-64, and in a portable form with the same results everywhere else.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvex {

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

// The two-row form's contract, shared by both builds: from column 2 up to the last whole column pair of two
// rows (two chains per row, one per parity), sample = prediction + residual, kept to 16 bits. w holds the
// chains' last samples on entry and on return; the largest sample stored raises highest. Returns the
// column where the caller goes on.
inline int portable_olympus_row_pair(const int* const* residuals, int width, uint16_t* const* out,
                                     const uint16_t* const* up, int w[4], uint16_t& highest) {
    int col = 2;
    for (; col + 1 < width; col += 2)
        for (int r = 0; r < 2; ++r)
            for (int parity = 0; parity < 2; ++parity) {
                const int c = col + parity;
                int& left = w[2 * r + parity];
                const uint16_t sample =
                    static_cast<uint16_t>(predict_olympus(left, up[r][c], up[r][c - 2]) + residuals[r][c]);
                out[r][c] = sample;
                highest = std::max(highest, sample);
                left = sample;
            }
    return col;
}

#if defined(__SSE2__)
// The same in SSE2: the four chains are the four lanes of one register, so every step computes four samples.
inline int sse2_olympus_row_pair(const int* const* residuals, int width, uint16_t* const* out,
                                 const uint16_t* const* up, int w[4], uint16_t& highest) {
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

inline constexpr auto olympus_row_pair = sse2_olympus_row_pair;
#else
inline constexpr auto olympus_row_pair = portable_olympus_row_pair;
#endif

} // namespace tolvex
