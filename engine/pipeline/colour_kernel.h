// The colour-conversion kernel: a portable build for every processor and, on x86-64, one written once over
// a four-lane double type and built twice: for SSE2 and, in its own translation unit, for AVX2.
// Everything here has internal linkage on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tolvex {

#if defined(__x86_64__)
// The AVX2 build of the kernel; call it only where the processor has AVX2.
void convert_pixels_avx2(const uint16_t* source, uint16_t* destination, size_t count, const float (*matrix)[4], int n,
                         uint32_t (*histogram)[0x2000]);
#endif

namespace {

// Pixel by pixel: each output channel's running sum starts at 0 and takes one exact double product per camera
// channel, rounded to single precision after every step; then it is clamped to 0 ... 65535 (a sum that is not
// a number gives 0) and truncated. Channel 3 is kept.
inline void convert_pixels_portable(const uint16_t* source, uint16_t* destination, size_t count,
                                    const float (*matrix)[4], int n, uint32_t (*histogram)[0x2000]) {
    for (size_t p = 0; p < count; ++p) {
        uint16_t pixel[4];
        std::memcpy(pixel, source + 4 * p, sizeof pixel);
        uint16_t out[4] = {0, 0, 0, pixel[3]};
        for (int i = 0; i < 3; ++i) {
            float sum = 0;
            for (int c = 0; c < n; ++c)
                sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(matrix[i][c]) * pixel[c]);
            out[i] = !(sum > 0) ? 0 : sum < 65535.0f ? static_cast<uint16_t>(sum) : 65535;
        }
        std::memcpy(destination + 4 * p, out, sizeof out);
        for (int c = 0; c < n; ++c)
            ++histogram[c][out[c] >> 3];
    }
}

#if defined(__SSE2__)
// Four doubles as two SSE2 registers.
struct baseline_lanes {
    __m128d low, high;
    static baseline_lanes from_i32(__m128i x) {
        return {_mm_cvtepi32_pd(x), _mm_cvtepi32_pd(_mm_unpackhi_epi64(x, x))};
    }
    static baseline_lanes from_f32(__m128 x) { return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))}; }
    static baseline_lanes splat(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }
    friend baseline_lanes operator*(baseline_lanes a, baseline_lanes b) {
        return {_mm_mul_pd(a.low, b.low), _mm_mul_pd(a.high, b.high)};
    }
    friend baseline_lanes operator+(baseline_lanes a, baseline_lanes b) {
        return {_mm_add_pd(a.low, b.low), _mm_add_pd(a.high, b.high)};
    }
    __m128 to_f32() const { return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)); }
};

#if defined(__AVX2__)
// Four doubles in one AVX register.
struct avx2_lanes {
    __m256d value;
    static avx2_lanes from_i32(__m128i x) { return {_mm256_cvtepi32_pd(x)}; }
    static avx2_lanes from_f32(__m128 x) { return {_mm256_cvtps_pd(x)}; }
    static avx2_lanes splat(double x) { return {_mm256_set1_pd(x)}; }
    friend avx2_lanes operator*(avx2_lanes a, avx2_lanes b) { return {_mm256_mul_pd(a.value, b.value)}; }
    friend avx2_lanes operator+(avx2_lanes a, avx2_lanes b) { return {_mm256_add_pd(a.value, b.value)}; }
    __m128 to_f32() const { return _mm256_cvtpd_ps(value); }
};
#endif

template <class Lanes> struct kernel_matrix {
    __m128 first[3];
    Lanes rest[3][4];
};

// G groups of four pixels, one lane each. The running sum is rounded to single precision after every step.
// The first step is a single-precision product, which rounds the exact product just as a double one would;
// every later step adds an exact double product. A lane that is not a number ends as 0. The groups advance
// step by step together: each step's conversions take several cycles, and independent groups fill them.
template <class Lanes, int N, int G>
inline __attribute__((always_inline)) void convert_groups(const uint16_t* source, uint16_t* destination,
                                                          const kernel_matrix<Lanes>& matrix,
                                                          uint32_t (*histogram)[0x2000]) {
    const __m128i zero = _mm_setzero_si128();
    __m128i channel[G][4];
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16 * g));
        const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16 * g + 8));
        // Transposed to one vector of four 32-bit values per channel.
        const __m128i p0 = _mm_unpacklo_epi16(front, zero), p1 = _mm_unpackhi_epi16(front, zero);
        const __m128i p2 = _mm_unpacklo_epi16(back, zero), p3 = _mm_unpackhi_epi16(back, zero);
        const __m128i t0 = _mm_unpacklo_epi32(p0, p1), t1 = _mm_unpacklo_epi32(p2, p3);
        const __m128i t2 = _mm_unpackhi_epi32(p0, p1), t3 = _mm_unpackhi_epi32(p2, p3);
        channel[g][0] = _mm_unpacklo_epi64(t0, t1);
        channel[g][1] = _mm_unpackhi_epi64(t0, t1);
        channel[g][2] = _mm_unpacklo_epi64(t2, t3);
        channel[g][3] = _mm_unpackhi_epi64(t2, t3);
    }
    __m128 sum[G][3];
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i)
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
            sum[g][i] = _mm_mul_ps(matrix.first[i], _mm_cvtepi32_ps(channel[g][0]));
#pragma GCC unroll 4
    for (int c = 1; c < N; ++c) {
        Lanes value[G];
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
            value[g] = Lanes::from_i32(channel[g][c]);
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i)
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
                sum[g][i] = (Lanes::from_f32(sum[g][i]) + matrix.rest[i][c] * value[g]).to_f32();
    }
    const __m128 floor = _mm_setzero_ps(), top = _mm_set1_ps(65535.0f);
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        __m128i out[4];
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i)
            out[i] = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(sum[g][i], floor), top));
        out[3] = channel[g][3];
        // Back to pixels; signed packing of values shifted down by 32768 is exact for 0 ... 65535.
        const __m128i red_green_low = _mm_unpacklo_epi32(out[0], out[1]);
        const __m128i red_green_high = _mm_unpackhi_epi32(out[0], out[1]);
        const __m128i blue_kept_low = _mm_unpacklo_epi32(out[2], out[3]);
        const __m128i blue_kept_high = _mm_unpackhi_epi32(out[2], out[3]);
        const __m128i bias = _mm_set1_epi32(32768), unbias = _mm_set1_epi16(-32768);
        const __m128i pixels01 =
            _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(_mm_unpacklo_epi64(red_green_low, blue_kept_low), bias),
                                          _mm_sub_epi32(_mm_unpackhi_epi64(red_green_low, blue_kept_low), bias)),
                          unbias);
        const __m128i pixels23 =
            _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(_mm_unpacklo_epi64(red_green_high, blue_kept_high), bias),
                                          _mm_sub_epi32(_mm_unpackhi_epi64(red_green_high, blue_kept_high), bias)),
                          unbias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 16 * g), pixels01);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 16 * g + 8), pixels23);
        alignas(16) int32_t bins[4][4];
#pragma GCC unroll 4
        for (int c = 0; c < N; ++c)
            _mm_store_si128(reinterpret_cast<__m128i*>(bins[c]), _mm_srli_epi32(out[c], 3));
#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p)
#pragma GCC unroll 4
            for (int c = 0; c < N; ++c)
                ++histogram[c][bins[c][p]];
    }
}

template <class Lanes, int N> void convert_run(const uint16_t* source, uint16_t* destination, size_t count,
                                               const kernel_matrix<Lanes>& matrix, uint32_t (*histogram)[0x2000]) {
    constexpr int groups = 4;
    size_t p = 0;
    for (; p + 4 * groups <= count; p += 4 * groups)
        convert_groups<Lanes, N, groups>(source + 4 * p, destination + 4 * p, matrix, histogram);
    for (; p + 4 <= count; p += 4)
        convert_groups<Lanes, N, 1>(source + 4 * p, destination + 4 * p, matrix, histogram);
    if (p == count)
        return;
    // The last one to three pixels go through the same code, padded with black, which converts to 0 and is
    // taken out of the counts again.
    const size_t left = count - p;
    uint16_t tail[16] = {};
    std::memcpy(tail, source + 4 * p, left * 4 * sizeof(uint16_t));
    convert_groups<Lanes, N, 1>(tail, tail, matrix, histogram);
    std::memcpy(destination + 4 * p, tail, left * 4 * sizeof(uint16_t));
    for (int c = 0; c < N; ++c)
        histogram[c][0] -= static_cast<uint32_t>(4 - left);
}

template <class Lanes> void convert_pixels_with(const uint16_t* source, uint16_t* destination, size_t count,
                                                const float (*matrix)[4], int n, uint32_t (*histogram)[0x2000]) {
    kernel_matrix<Lanes> m;
    for (int i = 0; i < 3; ++i) {
        m.first[i] = _mm_set1_ps(matrix[i][0]);
        for (int c = 0; c < 4; ++c)
            m.rest[i][c] = Lanes::splat(matrix[i][c]);
    }
    if (n == 1)
        convert_run<Lanes, 1>(source, destination, count, m, histogram);
    else if (n == 2)
        convert_run<Lanes, 2>(source, destination, count, m, histogram);
    else if (n == 3)
        convert_run<Lanes, 3>(source, destination, count, m, histogram);
    else if (n == 4)
        convert_run<Lanes, 4>(source, destination, count, m, histogram);
}
#endif

} // namespace

} // namespace tolvex
