// Colour conversion to linear sRGB with its histogram, and the linearising tone curve.
// The single-precision steps are checked against the rule written out, not against the kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/core/engine.h"
#include "engine/pipeline/colour_routines.h"
#include "tests/engine/pipeline/working_image.h"

namespace tolvex {
namespace {

using test::pixel4;

// Checks that a 3 x 4 matrix turns camera pixels into linear sRGB, clamped to 16 bits and counted
// in bins of eight values, and that the tone curve inverts its transfer function. A conversion
// test loads a matrix, which also clears raw_color, then a working image, runs the engine and
// reads back pixels, histogram or colour count. Expected values are worked by hand or come from a
// scalar loop that rounds the running sum to float after each term. The kernels are also called
// directly on plain arrays and compared with the same loop.
void set_matrix(c_tolvex_core& e, const float (&m)[3][4]) {
    std::memcpy(e.camera_to_rgb, m, sizeof m);
    e.raw_color = 0;
}

// The sum is the number of pixels counted for the channel, so 0 means the channel was left out.
uint32_t histogram_total(const c_tolvex_core& e, int channel) {
    uint32_t total = 0;
    for (uint32_t count : e.histogram[channel])
        total += count;
    return total;
}

TEST(ConvertToOutputRgb, ClampsTruncatesAndKeepsChannelThree) {
    c_tolvex_core e;
    e.colors = 3;
    // For the first pixel, 2 x 40000 = 80000 clamps to 65535, 0.5 x 40000 + 0.25 x 3 = 20000.75
    // truncates to 20000, and 0.5 x 1001 - 40000 is negative and becomes 0.
    set_matrix(e, {{2, 0, 0, 0}, {0.5f, 0.25f, 0, 0}, {-1, 0, 0.5f, 0}});
    test::set_working_image(e, 3, 1, {{40000, 3, 1001, 77}, {100, 20000, 60000, 9}, {7, 7, 7, 7}});
    e.convert_to_output_rgb();
    EXPECT_EQ(test::pixel_at(e, 0, 0), (pixel4{65535, 20000, 0, 77}));
    EXPECT_EQ(test::pixel_at(e, 0, 1), (pixel4{200, 5050, 29900, 9}));
    // 0.5 x 7 + 0.25 x 7 = 5.25 and 7 x 0.5 - 7 = -3.5 truncate toward zero, then clamp.
    EXPECT_EQ(test::pixel_at(e, 0, 2), (pixel4{14, 5, 0, 7}));
    EXPECT_EQ(e.histogram[0][65535 >> 3], 1u);
    // Converted blue is 0, 29900 and 0, which puts two pixels in bin 0. Counting the source values
    // 1001, 60000 and 7 would put only one there.
    EXPECT_EQ(e.histogram[2][0], 2u);
    EXPECT_EQ(e.histogram[1][5050 >> 3], 1u);
    EXPECT_EQ(histogram_total(e, 3), 0u);
    EXPECT_EQ(e.colors, 3);
}

TEST(ConvertToOutputRgb, RoundsTheRunningSumToSinglePrecisionAfterEachExactProduct) {
    // Float products give 61889.996, double sums 61889.997: only the rule's rounding reaches 61890.
    c_tolvex_core e;
    e.colors = 3;
    const float m0 = 0.6384620666503906f, m1 = 0.468005895614624f, m2 = 0.6407113671302795f;
    set_matrix(e, {{m0, m1, m2, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    test::set_working_image(e, 1, 1, {{18611, 18241, 64726, 0}});
    e.convert_to_output_rgb();
    EXPECT_EQ(test::pixel_at(e, 0, 0)[0], 61890);
}

TEST(ConvertToOutputRgb, AgreesWithTheRuleWrittenOutPixelByPixel) {
    std::mt19937 random(31);
    std::uniform_int_distribution<int> value(0, 65535);
    std::uniform_real_distribution<float> coefficient(-1.5f, 2.5f);
    for (int colors : {3, 4}) {
        c_tolvex_core e;
        e.colors = colors;
        float m[3][4];
        for (auto& row : m)
            for (float& c : row)
                c = coefficient(random);
        // With three colours the fourth column still holds random coefficients, so a conversion
        // that wrongly used it would disagree with the rule.
        set_matrix(e, m);
        std::vector<pixel4> pixels(7 * 5);
        for (pixel4& p : pixels)
            for (uint16_t& v : p)
                v = static_cast<uint16_t>(value(random));
        test::set_working_image(e, 7, 5, pixels);
        e.convert_to_output_rgb();
        for (size_t k = 0; k < pixels.size(); ++k) {
            // Starting from the source pixel makes the comparison also require that channel 3 is
            // unchanged.
            pixel4 want = pixels[k];
            for (int i = 0; i < 3; ++i) {
                float sum = 0;
                for (int c = 0; c < colors; ++c)
                    sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(m[i][c]) * pixels[k][c]);
                // Both limits are tested before the cast, because converting a float outside the
                // range of uint16_t is undefined.
                want[i] = sum <= 0 ? 0 : sum >= 65535 ? 65535 : static_cast<uint16_t>(sum);
            }
            ASSERT_EQ(test::pixel_at(e, static_cast<int>(k / 7), static_cast<int>(k % 7)), want) << colors << " @" << k;
        }
    }
}

// Every build of the kernel the processor runs, on every colour count and every tail length, against the
// rule written out.
TEST(ConvertToOutputRgb, EveryKernelBuildAgreesWithTheRule) {
    const std::vector<colour_routine> kernels = colour_routines();
    std::mt19937 random(5);
    std::uniform_int_distribution<int> value(0, 65535);
    std::uniform_real_distribution<float> coefficient(-2.0f, 3.0f);
    // The counts leave remainders 1, 2 and 3 after groups of four pixels: 6 = 4 + 2 and 4099 = 4 x
    // 1024 + 3.
    for (auto [name, kernel] : kernels)
        for (int n = 1; n <= 4; ++n)
            for (size_t count : {size_t{1}, size_t{6}, size_t{4099}}) {
                float m[3][4];
                for (auto& row : m)
                    for (float& c : row)
                        c = coefficient(random);
                std::vector<uint16_t> source(count * 4), converted(count * 4);
                for (uint16_t& v : source)
                    v = static_cast<uint16_t>(value(random));
                // Each table takes 4 x 8192 x 4 bytes = 128 KiB, so it is static rather than on
                // the stack. It therefore keeps its counts between passes and must be cleared
                // before each one.
                static uint32_t histogram[4][0x2000];
                std::memset(histogram, 0, sizeof histogram);
                kernel(source.data(), converted.data(), count, m, n, histogram);
                static uint32_t expected[4][0x2000];
                std::memset(expected, 0, sizeof expected);
                for (size_t p = 0; p < count; ++p) {
                    for (int i = 0; i < 3; ++i) {
                        float sum = 0;
                        for (int c = 0; c < n; ++c)
                            sum = static_cast<float>(sum + static_cast<double>(m[i][c]) * source[4 * p + c]);
                        const uint16_t want = sum <= 0 ? 0 : sum >= 65535 ? 65535 : static_cast<uint16_t>(sum);
                        ASSERT_EQ(converted[4 * p + i], want) << name << " n " << n << " pixel " << p;
                    }
                    ASSERT_EQ(converted[4 * p + 3], source[4 * p + 3]);
                    // The number of channels counted follows n, not the three written: n = 1
                    // counts only the first, and n = 4 also counts the copied channel 3.
                    for (int c = 0; c < n; ++c)
                        ++expected[c][converted[4 * p + c] >> 3];
                }
                // Comparing the whole table also proves that channels from n upward stay zero.
                EXPECT_EQ(std::memcmp(histogram, expected, sizeof histogram), 0) << name << " n " << n;
            }
}

TEST(ConvertToOutputRgb, ClampsInfiniteResultsAndZeroesThoseThatAreNotNumbers) {
    for (const colour_routine& kernel : colour_routines()) {
        c_tolvex_core e;
        e.colour_conversion = kernel.convert;
        e.colors = 3;
        const float inf = std::numeric_limits<float>::infinity();
        // These results are pinned as literals because the written-out rule cannot supply them: a
        // NaN fails both of its comparisons and would reach an undefined cast.
        set_matrix(e, {{inf, 0, 0, 0}, {std::nanf(""), 0, 0, 0}, {-inf, 0, 0, 0}});
        test::set_working_image(e, 2, 1, {{1, 2, 3, 4}, {0, 9, 9, 9}});
        e.convert_to_output_rgb();
        EXPECT_EQ(test::pixel_at(e, 0, 0), (pixel4{65535, 0, 0, 4})) << kernel.name;
        // Infinity times 0 is not a number.
        EXPECT_EQ(test::pixel_at(e, 0, 1), (pixel4{0, 0, 0, 9})) << kernel.name;
    }
}

TEST(ConvertToOutputRgb, FourColoursUseEveryColumnAndLeaveThreeChannels) {
    c_tolvex_core e;
    e.colors = 4;
    // For the first pixel, the rows give 400, 0.25 x (100 + 200 + 300 + 400) = 250, and 100 - 400
    // = -300, which clamps to 0.
    set_matrix(e, {{0, 0, 0, 1}, {0.25f, 0.25f, 0.25f, 0.25f}, {1, 0, 0, -1}});
    test::set_working_image(e, 2, 1, {{100, 200, 300, 400}, {800, 0, 0, 8}});
    e.convert_to_output_rgb();
    EXPECT_EQ(test::pixel_at(e, 0, 0), (pixel4{400, 250, 0, 400}));
    EXPECT_EQ(test::pixel_at(e, 0, 1), (pixel4{8, 202, 792, 8}));
    EXPECT_EQ(e.colors, 3);
    // The fourth channel is counted although colors is 3 by now, so the count uses the number of
    // colours before the conversion.
    EXPECT_EQ(e.histogram[3][400 >> 3], 1u);
    EXPECT_EQ(e.histogram[3][1], 1u);
}

TEST(ConvertToOutputRgb, UnconvertedImagesAreOnlyCounted) {
    struct row {
        int colors, raw_color, rows_counted;
    };
    for (const row c : {row{1, 0, 1}, row{3, 1, 3}}) {
        c_tolvex_core e;
        e.colors = c.colors;
        // An all-zero matrix would blank every pixel if it were applied, so unchanged pixels prove
        // it was skipped.
        set_matrix(e, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        // This must follow set_matrix, which resets raw_color to 0.
        e.raw_color = c.raw_color;
        test::set_working_image(e, 2, 2, {{9, 17, 65535, 4}, {0, 0, 0, 0}, {8, 8, 8, 8}, {15, 16, 24, 1}});
        // A stale count in a channel that neither case counts: the total of 0 expected below shows
        // that old counts are cleared.
        e.histogram[3][5] = 99;
        e.convert_to_output_rgb();
        EXPECT_EQ(e.raw_color, 1);
        EXPECT_EQ(test::pixel_at(e, 0, 0), (pixel4{9, 17, 65535, 4}));
        EXPECT_EQ(test::pixel_at(e, 1, 1), (pixel4{15, 16, 24, 1}));
        EXPECT_EQ(e.histogram[0][0], 1u);
        // Red values 9, 8 and 15 share bin 1, while 0 falls in bin 0.
        EXPECT_EQ(e.histogram[0][1], 3u);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(histogram_total(e, channel), channel < c.rows_counted ? 4u : 0u) << channel;
    }
}

TEST(BuildToneCurve, SolvesTheJunctionAndInvertsTheTransferFunction) {
    struct row {
        double power, toe_slope;
        // The toe meets the curve at g3 on the linear side and g2 on the encoded side, so g2 =
        // toe_slope x g3, as in 4.5 x 0.0180540 = 0.081243.
        double g2, g3, g4;
        std::vector<std::pair<int, uint16_t>> entries;
    };
    // Entry 10 lies on the toe: 10 / 255 / 4.5 x 65536 = 571.1, stored as 571. Entry 64 lies past
    // the junction, since 64 / 255 = 0.251 exceeds 0.0812. Power 0 selects an exponential curve,
    // where entry 128 is exp((128 / 255 - 1) / g2) x 65536, or 10646.
    const row cases[] = {
        {0.45, 4.5, 0.0812429, 0.0180540, 0.0992968, {{0, 0}, {10, 571}, {64, 5160}, {128, 17144}, {254, 65017}}},
        {0, 3.875, 0.274048, 0.274048 / 3.875, 0, {{0, 0}, {10, 663}, {128, 10646}, {200, 29831}}},
    };
    for (const row& c : cases) {
        c_tolvex_core e;
        e.build_tone_curve(c.power, c.toe_slope, 1, 255);
        EXPECT_NEAR(e.gamma_params[2], c.g2, 1e-6);
        EXPECT_NEAR(e.gamma_params[3], c.g3, 1e-6);
        EXPECT_NEAR(e.gamma_params[4], c.g4, 1e-6);
        for (auto [index, value] : c.entries)
            EXPECT_EQ(e.tone_curve[index], value) << c.power << " @" << index;
        // The last argument of build_tone_curve is the first saturated index, and the table stays
        // at full scale from there to its end.
        for (int i = 255; i < 0x10000; ++i)
            ASSERT_EQ(e.tone_curve[i], 0xFFFF) << i;
        for (int i = 1; i < 255; ++i)
            ASSERT_GT(e.tone_curve[i], e.tone_curve[i - 1]) << i;
    }
}

TEST(BuildToneCurve, CoversTheWiderInputsOfTwelveBitFiles) {
    c_tolvex_core e;
    e.build_tone_curve(1 / 2.4, 12.92, 1, 4095);
    EXPECT_EQ(e.tone_curve[0], 0);
    EXPECT_LT(e.tone_curve[4094], 0xFFFF);
    EXPECT_EQ(e.tone_curve[4095], 0xFFFF);
    // The toe is linear: code 10 of 4095 is 10 / 4095 / 12.92 of full scale.
    EXPECT_EQ(e.tone_curve[10], static_cast<uint16_t>(10.0 / 4095 / 12.92 * 65536));
}

} // namespace
} // namespace tolvex
