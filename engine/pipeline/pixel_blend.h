// The blend of two working pixels that resampling uses, a × (1 − f) + b × f for each channel: the SSE2
// form x86-64 runs and the portable form every other processor runs, which gives the same 16-bit values.
#pragma once

#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvex {

// a × (1 − f) + b × f + 0.5 in double precision for the first n channels, truncated; the others become 0.
// A result outside 0 ... 65535 saturates, one the 32-bit truncation cannot hold (or not a number) gives
// 65535, as SSE2's conversion and signed packing do.
class portable_pixel_blend {
  public:
    explicit portable_pixel_blend(int n) : n_(n) {}
    void operator()(const uint16_t* a, const uint16_t* b, double f, uint16_t* out) const {
        const double keep = 1.0 - f;
        for (int k = 0; k < 4; ++k)
            out[k] = k < n_ ? saturate(a[k] * keep + b[k] * f + 0.5) : 0;
    }

  private:
    static uint16_t saturate(double value) {
        const int32_t truncated =
            value > -2147483649.0 && value < 2147483648.0 ? static_cast<int32_t>(value) : INT32_MIN;
        const int32_t biased = static_cast<int32_t>(static_cast<uint32_t>(truncated) - 32768u);
        return static_cast<uint16_t>(std::clamp(biased, -32768, 32767) + 32768);
    }
    int n_;
};

#if defined(__SSE2__)
// The same in one register pass: four channels as two pairs of doubles.
class sse2_pixel_blend {
  public:
    explicit sse2_pixel_blend(int n)
        : mask_(_mm_set_epi16(0, 0, 0, 0, n > 3 ? -1 : 0, n > 2 ? -1 : 0, n > 1 ? -1 : 0, n > 0 ? -1 : 0)) {}
    void operator()(const uint16_t* a, const uint16_t* b, double fraction, uint16_t* out) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128d f = _mm_set1_pd(fraction), half = _mm_set1_pd(0.5), keep = _mm_sub_pd(_mm_set1_pd(1.0), f);
        const __m128i wide_a = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)), zero);
        const __m128i wide_b = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)), zero);
        const auto blend = [&](__m128i x, __m128i y) {
            return _mm_cvttpd_epi32(
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(x), keep), _mm_mul_pd(_mm_cvtepi32_pd(y), f)), half));
        };
        const __m128i low = blend(wide_a, wide_b);
        const __m128i high = blend(_mm_unpackhi_epi64(wide_a, wide_a), _mm_unpackhi_epi64(wide_b, wide_b));
        const __m128i bias = _mm_set1_epi32(32768);
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(_mm_unpacklo_epi64(low, high), bias), zero),
                                             _mm_set1_epi16(-32768));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_and_si128(packed, mask_));
    }

  private:
    __m128i mask_;
};
using pixel_blend = sse2_pixel_blend;
#else
using pixel_blend = portable_pixel_blend;
#endif

} // namespace tolvex
