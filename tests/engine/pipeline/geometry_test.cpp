// The diagonal-layout rotation, the pixel-aspect stretch and the 8-bit table with its white point, checked
// against interpolations of known gradients and the transfer curve evaluated here in double precision.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "tests/engine/pipeline/working_image.h"

namespace tolvex {
namespace {

using test::pixel4;

// Channel 0 rises by 100 per row, channel 1 by 10 per column: bilinear interpolation reproduces both.
std::vector<pixel4> gradient(int width, int height) {
    // No value exceeds 5900 for the sizes used here, so the casts lose nothing. The constants 5
    // and 6 serve as markers: 5 has to survive interpolation, while 6 in channel 3 shows whether
    // channels beyond colors are cleared.
    std::vector<pixel4> pixels;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            pixels.push_back({static_cast<uint16_t>(1000 + 100 * row), static_cast<uint16_t>(1000 + 10 * col), 5, 6});
    return pixels;
}

TEST(RotateFujiLayout, TurnsTheDiagonalFrameUprightWithBlackCorners) {
    c_tolvex_core e;
    e.colors = 3;
    e.half_size_shift = 1;
    e.fuji_diagonal_width = 41; // (41 + 0) >> 1 = 20 working pixels
    const int width = 40, height = 50;
    test::set_working_image(e, width, height, gradient(width, height));
    e.rotate_fuji_layout();
    // One output pixel moves sqrt(0.5) = 0.7071 source pixels along each axis. The size follows
    // from that: 20 / 0.7071 = 28.28 gives 28 columns, and the remaining 50 - 20 = 30 rows give
    // 42.43, so 42 rows.
    const double step = std::sqrt(0.5);
    ASSERT_EQ(e.width, static_cast<int>(20 / step));
    ASSERT_EQ(e.height, static_cast<int>(30 / step));
    EXPECT_EQ(e.fuji_diagonal_width, 0);
    EXPECT_EQ(e.image_width, width);
    // The bottom right corner maps past the source's last column; the top left is the diagonal's start.
    EXPECT_EQ(test::pixel_at(e, e.height - 1, e.width - 1), (pixel4{0, 0, 0, 0}));
    EXPECT_EQ(test::pixel_at(e, 0, 0), (pixel4{3000, 1000, 5, 0}));
    int inside = 0;
    for (int r = 0; r < e.height; ++r)
        for (int c = 0; c < e.width; ++c) {
            // The inverse mapping, from output to source. Output (0, 0) lands on source row 20,
            // column 0, hence 1000 + 100 * 20 = 3000 in channel 0 above. Points without a source
            // neighbour below or to the right are skipped, since bilinear interpolation needs
            // both.
            const double source_row = 20 + (r - c) * step, source_col = (r + c) * step;
            if (source_row < 0 || source_row >= height - 1 || source_col >= width - 1)
                continue;
            ++inside;
            const pixel4 p = test::pixel_at(e, r, c);
            // The gradient is linear, so exact interpolation would reproduce it; the tolerance
            // covers a fraction lost on storing an integer plus a little floating-point error.
            EXPECT_NEAR(p[0], 1000 + 100 * source_row, 1.01) << r << "," << c;
            EXPECT_NEAR(p[1], 1000 + 10 * source_col, 1.01) << r << "," << c;
            EXPECT_EQ(p[2], 5);
            EXPECT_EQ(p[3], 0) << "channels from colors up stay 0";
        }
    // Guards the loop itself: of 28 * 42 = 1176 output pixels more than 600 must have been
    // compared, or the skip condition could let the test pass with hardly any checks.
    EXPECT_GT(inside, 600);
}

TEST(RotateFujiLayout, LeavesOrdinarySensorsAndTinySourcesSafe) {
    c_tolvex_core e;
    e.colors = 3;
    test::set_working_image(e, 3, 2, gradient(3, 2));
    // The address is kept because an unchanged pointer shows that no new picture was put in place,
    // which comparing pixels alone would not.
    const working_pixel* before = e.image.get();
    e.rotate_fuji_layout();
    EXPECT_EQ(e.image.get(), before);
    EXPECT_EQ(e.width, 3);

    // One source row cannot be interpolated: the rotated picture is black, nothing is read past the row.
    c_tolvex_core f;
    f.colors = 3;
    f.fuji_diagonal_width = 1;
    test::set_working_image(f, 8, 1, gradient(8, 1));
    f.rotate_fuji_layout();
    for (size_t i = 0; i < static_cast<size_t>(f.width) * f.height; ++i)
        EXPECT_EQ(f.image[i][0], 0);
}

// A ratio below 1 adds rows (100 / 0.5 = 200) and a ratio above 1 adds columns (3 * 2 = 6).
// Channel 3 of the first source is 9 and must come out as 0, because colors is 3.
TEST(StretchPixelAspect, AddsRowsOrColumnsByLinearInterpolation) {
    const std::vector<pixel4> rows_source = [] {
        std::vector<pixel4> pixels;
        for (int row = 0; row < 100; ++row)
            for (int col = 0; col < 2; ++col)
                pixels.push_back({static_cast<uint16_t>(row * 7 + col), static_cast<uint16_t>(65535 - row), 0, 9});
        return pixels;
    }();
    c_tolvex_core e;
    e.colors = 3;
    e.pixel_aspect = 0.5;
    test::set_working_image(e, 2, 100, rows_source);
    e.stretch_pixel_aspect();
    ASSERT_EQ(e.height, 200);
    ASSERT_EQ(e.width, 2);
    EXPECT_EQ(test::pixel_at(e, 0, 1), (pixel4{1, 65535, 0, 0}));
    // Half-way rows are the average rounded to nearest: (0 + 7) / 2 = 3.5 gives 4.
    EXPECT_EQ(test::pixel_at(e, 1, 0), (pixel4{4, 65535, 0, 0}));
    // (1 + 8) / 2 = 4.5 rounds up to 5, and channel 1 gives (65535 + 65534) / 2 = 65534.5, which
    // rounds to 65535 without wrapping to 0.
    EXPECT_EQ(test::pixel_at(e, 1, 1), (pixel4{5, 65535, 0, 0}));
    EXPECT_EQ(test::pixel_at(e, 2, 0)[0], 7);
    // Row 199 maps to source row 99.5, but there is no row 100 to blend with, so the last source
    // row is repeated.
    EXPECT_EQ(test::pixel_at(e, 199, 1), (pixel4{99 * 7 + 1, 65535 - 99, 0, 0}));

    c_tolvex_core f;
    f.colors = 1;
    f.pixel_aspect = 2;
    test::set_working_image(
        f, 3, 2, {{10, 1, 1, 1}, {20, 1, 1, 1}, {31, 1, 1, 1}, {0, 0, 0, 0}, {65535, 0, 0, 0}, {65535, 0, 0, 0}});
    f.stretch_pixel_aspect();
    ASSERT_EQ(f.width, 6);
    ASSERT_EQ(f.height, 2);
    // In the top row 25.5 rounds to 26 and the last column repeats 31. In the bottom row 32767.5
    // rounds to 32768, and blending two values of 65535 must stay at 65535.
    const uint16_t top[6] = {10, 15, 20, 26, 31, 31}, bottom[6] = {0, 32768, 65535, 65535, 65535, 65535};
    for (int col = 0; col < 6; ++col) {
        EXPECT_EQ(test::pixel_at(f, 0, col), (pixel4{top[col], 0, 0, 0})) << col;
        EXPECT_EQ(test::pixel_at(f, 1, col)[0], bottom[col]) << col;
    }
}

TEST(StretchPixelAspect, LeavesSquareAndMeaninglessRatiosAlone) {
    // NaN and infinity are included because they slip through simple comparisons: NaN compares
    // false with everything, and infinity is a positive ratio above 1. Each ratio gets a fresh
    // engine.
    for (double aspect : {1.0, 0.0, -2.0, std::nan(""), HUGE_VAL}) {
        c_tolvex_core e;
        e.colors = 3;
        e.pixel_aspect = aspect;
        test::set_working_image(e, 3, 2, gradient(3, 2));
        const working_pixel* before = e.image.get();
        e.stretch_pixel_aspect();
        EXPECT_EQ(e.image.get(), before) << aspect;
        EXPECT_EQ(e.width, 3);
        EXPECT_EQ(e.height, 2);
    }
}

// The display curve in double precision: linear toe, then 1.099 x^0.45 - 0.099.
int display_code(int i, double scale) {
    // scale is the input that maps to full white. At x = 1 the curve gives 1.099 - 0.099 = 1, and
    // 1 * 256 = 256 has to be capped to 255; inputs beyond scale are capped the same way.
    const double x = i / scale;
    const double y = x <= 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099;
    return std::min(255, static_cast<int>(y * 256));
}

struct lut_case {
    int highlight_mode = 0, no_auto_bright = 0;
    float brightness = 1;
};

// Overwrites the colour count, curve flag and the three settings, but not the histogram, which the
// caller must fill first. The table starts at 77 so that an entry left unwritten does not pass for
// a 0.
std::vector<uint8_t> lut_of(c_tolvex_core& e, lut_case c, int columns = 100, int rows = 100) {
    e.colors = 3;
    e.apply_output_curve = 1;
    e.highlight_mode = c.highlight_mode;
    e.no_auto_bright = c.no_auto_bright;
    e.brightness = c.brightness;
    std::vector<uint8_t> table(0x10000, 77);
    e.build_output_lut(table.data(), columns, rows);
    return table;
}

TEST(BuildOutputLut, WalksDownToTheBinHoldingTheBrightestPercent) {
    // Exactly 100 counts do not stop the walk, and it goes no lower than bin 32, so a full bin 20
    // also gives 32. Highlight mode 2 still walks, while modes 1 and 5 and no_auto_bright keep the
    // starting white of 8191.
    struct row {
        int bin, count, channel;
        lut_case settings;
        int white;
    };
    // 100 x 100 pixels: more than 100 counts above a bin stops the walk there.
    const row cases[] = {
        {5000, 101, 1, {}, 5000},        {5000, 100, 1, {}, 32},          {20, 5000, 2, {}, 32},
        {5000, 101, 0, {2, 0, 1}, 5000}, {5000, 101, 0, {1, 0, 1}, 8191}, {5000, 101, 0, {5, 0, 1}, 8191},
        {5000, 101, 0, {0, 1, 1}, 8191},
    };
    for (const row& c : cases) {
        c_tolvex_core e;
        e.histogram[c.channel][c.bin] = c.count;
        e.histogram[(c.channel + 1) % 3][10] = 10000; // below the walk's end: never counts
        const std::vector<uint8_t> table = lut_of(e, c.settings);
        // A histogram bin covers eight input values, so white bin 5000 puts full white at 40000,
        // and 8191 puts it at 65528.
        const double scale = 8.0 * c.white;
        for (int i : {0, 1, 100, 1000, 4000, 20000, 40000, 65535})
            EXPECT_EQ(table[i], display_code(i, scale)) << "bin " << c.bin << " white " << c.white << " @" << i;
    }
}

TEST(BuildOutputLut, ScalesWithBrightnessAndCanSkipTheCurve) {
    c_tolvex_core e;
    const std::vector<uint8_t> normal = lut_of(e, {0, 1, 1});
    const std::vector<uint8_t> doubled = lut_of(e, {0, 1, 2});
    EXPECT_EQ(normal[0], 0);
    EXPECT_EQ(normal[65535], 255);
    EXPECT_LT(normal[65528 / 2], 255);
    // Twice the brightness halves the input needed for the same code, so entry i must equal entry
    // 2 * i of the normal table. Stopping at 0x8000 keeps 2 * i within the table.
    for (int i = 0; i < 0x8000; ++i)
        ASSERT_EQ(doubled[i], normal[2 * i]) << i;

    c_tolvex_core f;
    // 1000 counts exceed one percent of the 10000 pixels, so white is bin 1000 and the scale 8000.
    // Entry 7999 gives 255.97, cut to 255, and entry 8000 gives 256, capped to 255.
    f.histogram[0][1000] = 1000;
    f.colors = 3;
    f.apply_output_curve = 0;
    std::vector<uint8_t> linear(0x10000);
    f.build_output_lut(linear.data(), 100, 100);
    for (int i : {0, 7, 4000, 7999, 8000, 9000})
        EXPECT_EQ(linear[i], std::min(255, static_cast<int>(i / 8000.0f * 256))) << i;
}

} // namespace
} // namespace tolvex
