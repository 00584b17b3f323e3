// The last stages of a preview: turning a 45-degree sensor layout upright, resampling non-square photosites,
// and the 16-bit to 8-bit table with its automatic white point and display transfer curve.
#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/core/numeric_conversions.h"
#include "engine/pipeline/pixel_blend.h"

namespace tolvex {

namespace {

// image_bytes names the size of whatever array `image` holds, so a preview can tell whether it can reuse it.
uint32_t allocation_bytes(uint64_t pixels) {
    return static_cast<uint32_t>(std::min<uint64_t>(pixels * sizeof(working_pixel), UINT32_MAX));
}

// The upright size of a 45-degree layout whose diagonal is `diagonal` working pixels long.
struct fuji_upright_size {
    uint16_t wide, high;
};
fuji_upright_size upright_size_of(int diagonal, int height) {
    const double step = std::sqrt(0.5);
    return {truncate_to_u16_bits(diagonal / step), truncate_to_u16_bits((height - diagonal) / step)};
}

// The working image's diagonal length after the half-size shift.
int halved_diagonal(uint16_t fuji_diagonal_width, int s) {
    return (fuji_diagonal_width + s - 1) >> s;
}

// Square photosites need nothing; a ratio that is not a positive finite number describes no photosite.
bool stretches(double a) {
    return !(a == 1.0 || !(a > 0 && a < HUGE_VAL));
}
uint16_t stretched_rows(double a, uint16_t height) {
    return truncate_to_u16_bits(height / a + 0.5);
}
uint16_t stretched_columns(double a, uint16_t width) {
    return truncate_to_u16_bits(width * a + 0.5);
}

} // namespace

void c_tolvex_core::expected_preview_size(uint16_t open_diagonal_width, int& columns, int& rows) const {
    int w = image_width, h = image_height;
    if (open_diagonal_width) {
        const fuji_upright_size upright = upright_size_of(halved_diagonal(open_diagonal_width, half_size_shift), h);
        w = upright.wide;
        h = upright.high;
    }
    const double a = pixel_aspect;
    if (stretches(a)) {
        if (a < 1)
            h = stretched_rows(a, static_cast<uint16_t>(h));
        else
            w = stretched_columns(a, static_cast<uint16_t>(w));
    }
    const bool turned = orientation & 4;
    columns = turned ? h : w;
    rows = turned ? w : h;
}

void c_tolvex_core::rotate_fuji_layout() {
    if (!fuji_diagonal_width)
        return;
    const int diagonal = halved_diagonal(fuji_diagonal_width, half_size_shift);
    fuji_diagonal_width = static_cast<uint16_t>(diagonal);
    const double step = std::sqrt(0.5);
    const auto [wide, high] = upright_size_of(diagonal, height);
    const size_t w = width;
    owned_buffer<working_pixel[]> rotated(
        static_cast<working_pixel*>(guarded_calloc(static_cast<uint64_t>(wide) * high, sizeof(working_pixel))));
    fail_memory(rotated.get(), "memory error");
    const int n = std::clamp(colors, 0, 4);
    // Interpolation needs a second row and column; a smaller source leaves the whole picture black.
    if (height >= 2 && width >= 2) {
        const unsigned last_row = height - 2u, last_column = width - 2u;
        for (int r = 0; r < high; ++r)
            for (int c = 0; c < wide; ++c) {
                const float ur = static_cast<float>(diagonal + (r - c) * step);
                const float uc = static_cast<float>((r + c) * step);
                const int ri = static_cast<int>(ur), ci = static_cast<int>(uc);
                if (static_cast<unsigned>(ri) > last_row || static_cast<unsigned>(ci) > last_column)
                    continue;
                const float fr = ur - ri, fc = uc - ci;
                const uint16_t* p00 = image[ri * w + ci];
                const uint16_t* p01 = p00 + 4;
                const uint16_t* p10 = image[(ri + 1) * w + ci];
                const uint16_t* p11 = p10 + 4;
                uint16_t* out = rotated[static_cast<size_t>(r) * wide + c];
                for (int k = 0; k < n; ++k)
                    out[k] = truncate_to_u16_bits((p00[k] * (1 - fc) + p01[k] * fc) * (1 - fr) +
                                                  (p10[k] * (1 - fc) + p11[k] * fc) * fr);
            }
    }
    image = std::move(rotated);
    image_bytes = allocation_bytes(uint64_t{wide} * high);
    width = wide;
    height = high;
    fuji_diagonal_width = 0;
}

bool c_tolvex_core::stretches_pixel_aspect() const {
    return stretches(pixel_aspect);
}

void c_tolvex_core::stretch_pixel_aspect() {
    const double a = pixel_aspect;
    if (!stretches(a))
        return;
    const int n = std::clamp(colors, 0, 4);
    const pixel_blend blend(n);
    const size_t w = width, h = height;
    owned_buffer<working_pixel[]> stretched;
    if (a < 1) {
        const uint16_t rows = stretched_rows(a, height);
        stretched.reset(
            static_cast<working_pixel*>(guarded_calloc(static_cast<uint64_t>(rows) * w, sizeof(working_pixel))));
        fail_memory(stretched.get(), "memory error");
        double y = 0;
        for (size_t i = 0; i < rows && h > 0; ++i, y += a) {
            const size_t y0 = std::min(static_cast<size_t>(y), h - 1);
            const double f = y - y0;
            const size_t lower = y0 + 1 < h ? y0 + 1 : y0;
            const working_pixel* upper_row = &image[y0 * w];
            const working_pixel* lower_row = &image[lower * w];
            working_pixel* out = &stretched[i * w];
            for (size_t col = 0; col < w; ++col)
                blend(upper_row[col], lower_row[col], f, out[col]);
        }
        height = rows;
    } else {
        const uint16_t columns = stretched_columns(a, width);
        stretched.reset(
            static_cast<working_pixel*>(guarded_calloc(static_cast<uint64_t>(columns) * h, sizeof(working_pixel))));
        fail_memory(stretched.get(), "memory error");
        const double step = 1 / a;
        // Row by row for the caches; every row repeats the same sums, so the positions are the same.
        for (size_t row = 0; row < h && w > 0; ++row) {
            const working_pixel* source = &image[row * w];
            working_pixel* out = &stretched[row * columns];
            double x = 0;
            for (size_t j = 0; j < columns; ++j, x += step) {
                const size_t x0 = std::min(static_cast<size_t>(x), w - 1);
                const size_t right = x0 + 1 < w ? x0 + 1 : x0;
                blend(source[x0], source[right], x - x0, out[j]);
            }
        }
        width = columns;
    }
    image = std::move(stretched);
    image_bytes = allocation_bytes(uint64_t{width} * height);
}

void c_tolvex_core::build_output_lut(uint8_t* table, int columns, int rows) {
    int32_t limit = static_cast<int32_t>(static_cast<int64_t>(columns) * rows * 0.01);
    if ((highlight_mode != 0 && highlight_mode != 2) || no_auto_bright)
        limit = -1;
    // The white point: the lowest bin that still has more than one percent of the pixels above it.
    float white = 0;
    for (int c = 0; c < std::clamp(colors, 0, 4); ++c) {
        int32_t total = 0;
        int bin = 0x2000;
        while (--bin > 32) {
            total = static_cast<int32_t>(static_cast<uint32_t>(total) + histogram[c][bin]);
            if (total > limit)
                break;
        }
        white = std::max(white, static_cast<float>(bin));
    }
    const float scale = 8 / brightness * white;
    for (int i = 0; i < 0x10000; ++i) {
        const float x = i / scale;
        double y = x;
        if (apply_output_curve) {
            if (x <= 0.018)
                y = 4.5 * x;
            else
                y = 1.099 * static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(0.45f))) - 0.099;
        }
        const double code = y * 256;
        table[i] = code > 0 ? static_cast<uint8_t>(std::min(code, 255.0)) : 0;
    }
}

} // namespace tolvex
