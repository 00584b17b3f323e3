// Camera channels to linear sRGB with the per-channel histogram the 8-bit tone mapping reads, and the
// linearising curve that gamma-encoded 8-bit files are decoded through.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "engine/core/engine.h"
#include "engine/pipeline/truncation.h"

namespace tolvex {

namespace {

// Two pixels at a time, one double lane per pixel. Each step adds an exact double product to the running
// sum, which is rounded to single precision after every step; a lane that is not a number ends as 0.
template <int N>
inline void convert_pair(uint16_t* pixels, const __m128d (&matrix)[3][4], uint32_t (*histogram)[0x2000]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const __m128i first = _mm_unpacklo_epi16(packed, zero), second = _mm_unpackhi_epi16(packed, zero);
    // Channel pairs: [c0 of both, c1 of both] and [c2 of both, c3 of both].
    const __m128i low = _mm_unpacklo_epi32(first, second), high = _mm_unpackhi_epi32(first, second);
    const __m128d v[4] = {_mm_cvtepi32_pd(low), _mm_cvtepi32_pd(_mm_unpackhi_epi64(low, low)), _mm_cvtepi32_pd(high),
                          _mm_cvtepi32_pd(_mm_unpackhi_epi64(high, high))};
    const __m128 floor = _mm_setzero_ps(), top = _mm_set1_ps(65535.0f);
    __m128i out[3];
    for (int i = 0; i < 3; ++i) {
        __m128 sum = _mm_cvtpd_ps(_mm_mul_pd(matrix[i][0], v[0]));
        for (int c = 1; c < N; ++c)
            sum = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(sum), _mm_mul_pd(matrix[i][c], v[c])));
        out[i] = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(sum, floor), top));
    }
    const __m128i red_green = _mm_unpacklo_epi32(out[0], out[1]);
    const __m128i blue_kept = _mm_unpacklo_epi32(out[2], _mm_unpackhi_epi64(high, high));
    const __m128i pixel0 = _mm_unpacklo_epi64(red_green, blue_kept), pixel1 = _mm_unpackhi_epi64(red_green, blue_kept);
    // Signed packing of values shifted down by 32768 is exact for 0 ... 65535.
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i result = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(pixel0, bias), _mm_sub_epi32(pixel1, bias)),
                                         _mm_set1_epi16(-32768));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), result);
    alignas(16) int32_t bins[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(bins), _mm_srli_epi32(pixel0, 3));
    _mm_store_si128(reinterpret_cast<__m128i*>(bins + 4), _mm_srli_epi32(pixel1, 3));
    for (int c = 0; c < N; ++c) {
        ++histogram[c][bins[c]];
        ++histogram[c][bins[4 + c]];
    }
}

template <int N> void convert_and_count(working_pixel* pixel, size_t count, const __m128d (&matrix)[3][4],
                                        uint32_t (*histogram)[0x2000]) {
    size_t p = 0;
    for (; p + 2 <= count; p += 2)
        convert_pair<N>(pixel[p], matrix, histogram);
    if (p == count)
        return;
    // A last odd pixel goes through the same code, paired with black, which converts to 0 and is taken out
    // of the counts again.
    working_pixel tail[2] = {};
    std::memcpy(tail, pixel[p], sizeof(working_pixel));
    convert_pair<N>(tail[0], matrix, histogram);
    std::memcpy(pixel[p], tail, sizeof(working_pixel));
    for (int c = 0; c < N; ++c)
        --histogram[c][0];
}

} // namespace

void c_tolvex_core::convert_to_output_rgb() {
    if (colors == 1)
        raw_color = 1;
    std::memset(histogram, 0, sizeof histogram);
    // The histogram has a row per channel and the matrix four columns.
    const int n = std::clamp(colors, 0, 4);
    const size_t pixels = static_cast<size_t>(height) * width;
    working_pixel* pixel = image.get();
    if (raw_color) {
        for (size_t p = 0; p < pixels; ++p)
            for (int c = 0; c < n; ++c)
                ++histogram[c][pixel[p][c] >> 3];
    } else {
        __m128d matrix[3][4];
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 4; ++c)
                matrix[i][c] = _mm_set1_pd(camera_to_rgb[i][c]);
        if (n == 1)
            convert_and_count<1>(pixel, pixels, matrix, histogram);
        else if (n == 2)
            convert_and_count<2>(pixel, pixels, matrix, histogram);
        else if (n == 3)
            convert_and_count<3>(pixel, pixels, matrix, histogram);
        else if (n == 4)
            convert_and_count<4>(pixel, pixels, matrix, histogram);
    }
    if (colors == 4)
        colors = 3;
}

// The inverse of a transfer function made of a linear toe of slope toe_slope and a power segment (an
// exponential one when power is 0), joined where both value and slope agree. Only the linearising form
// is ever needed, so mode selects nothing else.
void c_tolvex_core::build_tone_curve(double power, double toe_slope, int mode, int max_input) {
    (void)mode;
    const double p = power, t = toe_slope;
    double g2 = 0, g3 = 0, g4 = 0;
    double bound[2] = {0, 0};
    bound[t >= 1 ? 1 : 0] = 1;
    if (t != 0 && (t - 1) * (p - 1) <= 0) {
        for (int i = 0; i < 48; ++i) {
            g2 = (bound[0] + bound[1]) / 2;
            bool above;
            if (p != 0)
                above = (std::pow(g2 / t, -p) - 1) / p - 1 / g2 > -1;
            else
                above = g2 / std::exp(1 - 1 / g2) < t;
            bound[above ? 1 : 0] = g2;
        }
        g3 = g2 / t;
        if (p != 0)
            g4 = g2 * (1 / p - 1);
    }
    gamma_params[0] = p;
    gamma_params[1] = t;
    gamma_params[2] = g2;
    gamma_params[3] = g3;
    gamma_params[4] = g4;
    for (int i = 0; i < 0x10000; ++i) {
        tone_curve[i] = 0xFFFF;
        const double r = static_cast<double>(i) / max_input;
        if (r >= 1)
            continue;
        double y;
        if (r < g2)
            y = r / t;
        else if (p != 0)
            y = std::pow((r + g4) / (1 + g4), 1 / p);
        else
            y = std::exp((r - 1) / g2);
        tone_curve[i] = truncate_to_u16_bits(y * 0x10000);
    }
}

} // namespace tolvex
