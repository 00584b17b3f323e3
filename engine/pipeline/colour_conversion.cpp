// Camera channels to linear sRGB with the per-channel histogram the 8-bit tone mapping reads, and the
// linearising curve that gamma-encoded 8-bit files are decoded through.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/numeric_conversions.h"
#include "engine/core/thread_pool.h"
#include "engine/pipeline/colour_kernel.h"
#include "engine/pipeline/colour_routines.h"

namespace tolvex {

std::vector<colour_routine> colour_routines() {
    std::vector<colour_routine> routines = {{"portable", convert_pixels_portable}};
#if defined(__x86_64__)
    routines.push_back({"sse2", convert_pixels_with<baseline_lanes>});
    if (__builtin_cpu_supports("avx2"))
        routines.push_back({"avx2", convert_pixels_avx2});
#endif
    return routines;
}

convert_pixels_routine fastest_colour_routine() {
    static const convert_pixels_routine fastest = colour_routines().back().convert;
    return fastest;
}

namespace {

// Converts count pixels of source with the kernel, in one share per thread of pool, into destination or, where
// that is null, into a small buffer of each share's that is dropped; every share counts into a histogram of its
// own, added to histogram after: counts sum to the same whatever the shares.
void convert_in_shares(thread_pool* pool, convert_pixels_routine convert, const working_pixel* source,
                       working_pixel* destination, size_t count, const float (*matrix)[4], int n,
                       uint32_t (*histogram)[0x2000]) {
    const size_t parts = pool && count >= (size_t{1} << 16) ? pool->threads() : 1;
    auto share = [&](size_t i, uint32_t(*counts)[0x2000]) {
        const size_t first = count * i / parts, last = count * (i + 1) / parts;
        if (destination) {
            convert(source[first], destination[first], last - first, matrix, n, counts);
            return;
        }
        constexpr size_t chunk = 4096;
        std::unique_ptr<working_pixel[]> scratch(new working_pixel[chunk]);
        for (size_t at = first; at < last; at += chunk)
            convert(source[at], scratch[0], std::min(chunk, last - at), matrix, n, counts);
    };
    if (parts == 1) {
        share(0, histogram);
        return;
    }
    std::unique_ptr<uint32_t[][0x2000]> counts(new uint32_t[parts * 4][0x2000]());
    pool->run(parts, [&](size_t i) { share(i, &counts[i * 4]); });
    for (size_t i = 0; i < parts; ++i)
        for (int c = 0; c < 4; ++c)
            for (int v = 0; v < 0x2000; ++v)
                histogram[c][v] += counts[i * 4 + static_cast<size_t>(c)][v];
}

} // namespace

void c_tolvex_core::convert_to_output_rgb() {
    convert_to_output_rgb_from(image.get());
}

int c_tolvex_core::count_output_rgb_from(const working_pixel* source) {
    std::memset(histogram, 0, sizeof histogram);
    const int n = std::clamp(colors, 0, 4);
    convert_in_shares(pool, colour_conversion, source, nullptr, static_cast<size_t>(height) * width, camera_to_rgb, n,
                      histogram);
    if (colors == 4)
        colors = 3;
    return n;
}

void c_tolvex_core::convert_to_output_rgb_from(const working_pixel* source) {
    if (colors == 1)
        raw_color = 1;
    std::memset(histogram, 0, sizeof histogram);
    // The histogram has a row per channel and the matrix four columns.
    const int n = std::clamp(colors, 0, 4);
    const size_t pixels = static_cast<size_t>(height) * width;
    working_pixel* pixel = image.get();
    if (raw_color) {
        if (source != pixel)
            std::memcpy(pixel, source, pixels * sizeof(working_pixel));
        for (size_t p = 0; p < pixels; ++p)
            for (int c = 0; c < n; ++c)
                ++histogram[c][pixel[p][c] >> 3];
    } else {
        convert_in_shares(pool, colour_conversion, source, pixel, pixels, camera_to_rgb, n, histogram);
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
