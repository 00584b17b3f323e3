// The DNG tags: the colour path from matrices, calibration and balance to camera-to-sRGB and multipliers,
// black levels with their repeat dimensions, the filter pattern and plane colours, and the geometry tags.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "tests/engine/parse/parser_engine.h"
#include "tests/support/tiff_builder.h"

namespace tolvex {
namespace {

using test::parser_engine;
using test::tiff_file;
using test::tiff_ifd;

// Both matrices are stored row by row, element [j][i] at 3 * j + i. Their entries have at most
// four decimals, so the rounding to 1/10000 in expect_colour_of does not change them.
const std::vector<double> matrix_a = {0.6722, -0.0635, -0.0963, -0.4287, 1.246, 0.2028, -0.0908, 0.2162, 0.5668};
const std::vector<double> matrix_b = {0.9, -0.2, -0.1, -0.3, 1.1, 0.2, 0.0, 0.1, 0.8};

// Parses with the engine's starting values. Tests that must preset a field before the read build
// the engine themselves instead.
std::unique_ptr<c_tolvex_core> parsed(const tiff_ifd& d) {
    auto e = parser_engine(tiff_file(d));
    e->read_tiff_file(0);
    return e;
}

// What camera_xyz_to_rgb makes of camera_xyz[c][i] = sum_j calibration[c][j] matrix[j][i] white[i].
void expect_colour_of(const c_tolvex_core& e, const double calibration[3][3], const std::vector<double>& m,
                      const double white[3]) {
    // Starts at zero because the loops accumulate into it; the fourth row stays zero, since only
    // three colours are described.
    double camera_xyz[4][3] = {};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                camera_xyz[c][i] += calibration[c][j] * std::round(m[3 * j + i] * 10000) / 10000 * white[i];
    // The expected values come from the engine's own camera_xyz_to_rgb, so these tests check how
    // the tags are combined into camera_xyz, not the conversion that follows.
    auto reference = parser_engine({});
    reference->camera_xyz_to_rgb(camera_xyz);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(e.camera_to_rgb[i][c], reference->camera_to_rgb[i][c]) << i << "," << c;
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(e.scale_multipliers[c], reference->scale_multipliers[c]) << c;
}

// With these two, camera_xyz is simply the matrix itself: no calibration and no scaling of its
// columns.
constexpr double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr double neutral_white[3] = {1, 1, 1};

TEST(DngColour, TheSecondColourMatrixReplacesTheFirstButNotTheOtherWayRound) {
    tiff_ifd both;
    both.add_dng_matrix(50721, matrix_a).add_dng_matrix(50722, matrix_b);
    expect_colour_of(*parsed(both), identity, matrix_b, neutral_white);

    // The same two tags with 50722 added first: the later 50721 must not overwrite the matrix
    // already taken.
    tiff_ifd reversed;
    reversed.add_dng_matrix(50722, matrix_b).add_dng_matrix(50721, matrix_a);
    expect_colour_of(*parsed(reversed), identity, matrix_b, neutral_white);

    tiff_ifd first_only;
    first_only.add_dng_matrix(50721, matrix_a);
    auto e = parsed(first_only);
    expect_colour_of(*e, identity, matrix_a, neutral_white);
    // Once a colour matrix has been read, raw_color is expected to be 0.
    EXPECT_EQ(e->raw_color, 0);
}

TEST(DngColour, CalibrationTimesAnalogBalanceAndTheWhitePointEnterTheMatrix) {
    tiff_ifd d;
    d.add_dng_matrix(50722, matrix_a);
    d.add_dng_matrix(50723, {1.1, 0, 0, 0, 1, 0.05, 0, 0, 0.9});
    d.add_reals(50727, test::tiff_rational, {1.25, 1, 0.8});
    d.add_rationals(50729, test::tiff_rational, {{3457, 10000}, {3585, 10000}});
    // The balance scales calibration rows: 1.1 * 1.25 = 1.375 and 0.9 * 0.8 = 0.72. The 0.05 in
    // row 1 keeps its value because that row's factor is 1; scaling by column would have made it
    // 0.04.
    const double calibration[3][3] = {{1.1 * 1.25, 0, 0}, {0, 1, 0.05}, {0, 0, 0.9 * 0.8}};
    // The tag gives x and y only, so z is 1 - x - y = 0.2958. Each is divided by the D65 white
    // (0.950456, 1, 1.088754), giving about 0.3637, 0.3585 and 0.2717.
    const double white[3] = {0.3457 / 0.950456, 0.3585, (1 - 0.3457 - 0.3585) / 1.088754};
    expect_colour_of(*parsed(d), calibration, matrix_a, white);
}

TEST(DngColour, AsShotNeutralGivesMultipliersWhereItIsNotZero) {
    tiff_ifd d;
    // Multipliers are the reciprocals of the neutral values: 1/2 gives 2 and 1/4 gives 4. The
    // middle zero has no reciprocal and has to be skipped.
    d.add_rationals(50728, test::tiff_rational, {{1, 2}, {0, 1}, {1, 4}});
    auto e = parser_engine(tiff_file(d));
    // A non-zero start value shows that reading a neutral clears the fourth multiplier.
    e->camera_multipliers[3] = 7;
    e->read_tiff_file(0);
    EXPECT_FLOAT_EQ(e->camera_multipliers[0], 2);
    EXPECT_FLOAT_EQ(e->camera_multipliers[1], 1); // a zero leaves the channel as it was
    EXPECT_FLOAT_EQ(e->camera_multipliers[2], 4);
    EXPECT_FLOAT_EQ(e->camera_multipliers[3], 0);

    // A zero in the first channel makes the whole neutral count as absent: channel 1 stays at 1
    // although 1/2 would give 2.
    tiff_ifd first_zero;
    first_zero.add_rationals(50728, test::tiff_rational, {{0, 1}, {1, 2}, {1, 2}});
    auto f = parsed(first_zero);
    EXPECT_FLOAT_EQ(f->camera_multipliers[1], 1);
}

TEST(DngColour, WithoutAMatrixTheCalibrationDiagonalDividesTheScaleMultipliers) {
    tiff_ifd d;
    d.add_dng_matrix(50724, {2, 0, 0, 0, 0, 0, 0, 0, 0.5});
    d.add_reals(50727, test::tiff_rational, {1, 1, 2});
    auto e = parsed(d);
    EXPECT_FLOAT_EQ(e->scale_multipliers[0], 0.5f);
    EXPECT_FLOAT_EQ(e->scale_multipliers[1], 1); // a zero diagonal entry divides nothing
    // The analog balance enters the diagonal first: 0.5 * 2 = 1, and dividing by 1 leaves 1.
    // Without the balance the result would be 2.
    EXPECT_FLOAT_EQ(e->scale_multipliers[2], 1);
    EXPECT_FLOAT_EQ(e->camera_to_rgb[0][0], 1);
}

TEST(DngBlackLevel, RepeatDimensionsSpreadTheValuesOverTheFilterColours) {
    struct row {
        uint16_t rows, columns;
        std::vector<int64_t> values;
        uint32_t expected[4]; // channel_black by colour: R, G, B, second G
    };
    // The cells in reading order are R, G, second G, B, while expected lists R, G, B, second G. A
    // 1 x 2 block of 10, 20 repeats down the rows, so the second G, at the start of row two, gets
    // 10 and B gets 20.
    const row rows[] = {
        {1, 1, {10}, {10, 10, 10, 10}},
        {1, 2, {10, 20}, {10, 20, 20, 10}},
        {2, 1, {10, 30}, {10, 10, 30, 30}}, // the fourth cell is in the second row: it takes 30
        {2, 2, {10, 20, 30, 40}, {10, 20, 40, 30}},
    };
    for (const row& r : rows) {
        tiff_ifd d;
        d.add_cfa_pattern(2, 2, {0, 1, 1, 2}).add(50713, test::tiff_short, {r.rows, r.columns});
        d.add(50714, test::tiff_long, r.values);
        auto e = parsed(d);
        // Even a single value is spread over the four colours; the common level stays 0.
        EXPECT_EQ(e->black_level, 0u);
        // Each byte holds four two-bit cells, the first in the lowest bits: 0, 1, 3, 2 is 10 11 01
        // 00, or 0xB4. Without the renumbering it would be 0x94.
        EXPECT_EQ(e->cfa_pattern, 0xB4B4B4B4u); // the second green became colour 3
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(e->channel_black[c], r.expected[c]) << r.rows << "x" << r.columns << " colour " << c;
    }
}

TEST(DngBlackLevel, WithoutAFilterPatternOnlyTheCommonLevelIsSet) {
    // Both 0 and all bits set count as having no filter pattern.
    for (uint32_t pattern : {0u, 0xFFFFFFFFu}) {
        tiff_ifd d;
        // Only the first value is used, and it is truncated: 64.75 becomes 64.
        d.add_reals(50714, test::tiff_rational, {64.75, 70, 80, 90});
        auto e = parser_engine(tiff_file(d));
        e->cfa_pattern = pattern;
        e->read_tiff_file(0);
        EXPECT_EQ(e->black_level, 64u);
        EXPECT_EQ(e->channel_black[0], 0u);
    }
    // The private black-level tag always reads a two-by-two block.
    tiff_ifd forced;
    forced.add_cfa_pattern(2, 2, {0, 1, 1, 2}).add(61450, test::tiff_short, {1, 2, 3, 4});
    auto f = parsed(forced);
    // Colour 3 is the second green, the third cell of the block, so it takes the value 3.
    EXPECT_EQ(f->channel_black[3], 3u);
}

TEST(DngBlackLevel, DeltasAddTheirRoundedMeanUnlessTheyCannotBeInTheFile) {
    tiff_ifd d;
    d.add(50714, test::tiff_short, {100}).add_reals(50715, test::tiff_srational, {1, 2, 2.5});
    d.add_reals(50716, test::tiff_float, {-1, -2});
    auto e = parser_engine(tiff_file(d));
    // With no filter pattern the 100 goes to black_level, the field the deltas are added to.
    e->cfa_pattern = 0;
    e->read_tiff_file(0);
    // 100 + 1.833 + 0.5 truncates to 102, then 102 - 1.5 + 0.5 gives 101.
    EXPECT_EQ(e->black_level, 101u);

    tiff_ifd huge;
    // 0x40000000 rationals of 8 bytes would need 2^33 bytes, a product that wraps to 0 in 32 bits.
    // The count has to be refused, leaving the level at 100.
    huge.add(50714, test::tiff_short, {100}).add_literal(50715, test::tiff_rational, 0x40000000, 8);
    auto f = parser_engine(tiff_file(huge));
    f->cfa_pattern = 0;
    f->read_tiff_file(0);
    EXPECT_EQ(f->black_level, 100u);
}

TEST(DngFilter, PatternBytesBecomeColoursThroughThePlaneColours) {
    struct row {
        std::vector<uint8_t> pattern;
        int colours;
        uint32_t cfa_pattern;
    };
    // The pattern is repeated to fill sixteen two-bit cells, the first in the lowest bits. 0, 1,
    // 1, 2 is 10 01 01 00, so every byte is 0x94; eight cells fill 16 bits, so that pattern
    // appears twice.
    const row rows[] = {
        {{0, 1, 1, 2}, 3, 0x94949494},
        {{2, 1, 1, 0}, 3, 0x16161616},
        {{0, 1, 2, 3}, 4, 0xE4E4E4E4},
        {{3, 4, 4, 5}, 3, 0x94949494},             // colours 3, 4, 5 are read as plane colours 0, 1, 2
        {{5, 3, 4, 1}, 4, 0xE4E4E4E4},             // and 5, 3, 4, 1 likewise
        {{0, 1, 2, 3, 4, 5, 6, 7}, 4, 0x00E400E4}, // at most four colours fit; the rest map to 0
    };
    for (const row& r : rows) {
        tiff_ifd d;
        d.add_bytes(33422, test::tiff_byte, r.pattern);
        auto e = parser_engine(tiff_file(d));
        // Starting with four letters shows that the text is cut to three when the pattern has
        // three colours.
        std::strcpy(e->color_letters, "RGBG");
        e->read_tiff_file(0);
        EXPECT_EQ(e->colors, r.colours);
        EXPECT_EQ(e->cfa_pattern, r.cfa_pattern) << std::hex << e->cfa_pattern;
        EXPECT_EQ(std::strlen(e->color_letters), static_cast<size_t>(r.colours == 4 ? 4 : 3));
    }
}

TEST(DngFilter, PlaneColoursRenumberALaterMapping) {
    // CFAPlaneColor after the pattern: plane colours 2, 1, 0 swap the meaning of 0 and 2.
    tiff_ifd d;
    // The position in the plane list is the colour number: 2 becomes 0 and 0 becomes 2, so cells
    // 0, 1, 1, 2 turn into 2, 1, 1, 0, which packs to 0x16.
    d.add_bytes(33422, test::tiff_byte, {0, 1, 1, 2}).add_bytes(50710, test::tiff_byte, {2, 1, 0});
    auto e = parsed(d);
    EXPECT_EQ(e->colors, 3);
    EXPECT_EQ(e->cfa_pattern & 0xFF, 0x16u);

    // Without a pattern in the directory every cell takes the colour of plane colour 0.
    tiff_ifd alone;
    // Plane colour 0 stands at position 1 of this list, so every cell is 01 and every byte 0x55.
    alone.add_bytes(50710, test::tiff_byte, {1, 0, 2});
    EXPECT_EQ(parsed(alone)->cfa_pattern, 0x55555555u);
}

TEST(DngTags, VersionGeometryScaleAndLevels) {
    tiff_ifd d;
    d.add_dng_version(1, 4, 0, 0).add(50717, test::tiff_long, {16383});
    // The active area is top, left, bottom, right: the height is 50 - 2 = 48 and the width 70 - 4
    // = 66. The eight masked-area values form two rectangles in the same order.
    d.add(50829, test::tiff_short, {2, 4, 50, 70}).add(50830, test::tiff_long, {0, 0, 50, 4, 0, 66, 50, 70});
    d.add_reals(50718, test::tiff_rational, {3, 2}).add(50711, test::tiff_short, {2});
    d.add_bytes(51009, test::tiff_undefined, std::vector<uint8_t>(20, 1));
    auto e = parser_engine(tiff_file(d));
    // No black-level tag is in this directory, so the 9 can reach 0 only if one of its other tags
    // clears it.
    e->black_level = 9;
    e->read_tiff_file(0);
    EXPECT_EQ(e->dng_version, 0x01040000u);
    EXPECT_STREQ(e->make, "DNG");
    EXPECT_EQ(e->raw_image_count, 1u);
    EXPECT_EQ(e->white_level, 16383u);
    EXPECT_EQ(e->top_margin, 2);
    EXPECT_EQ(e->left_margin, 4);
    EXPECT_EQ(e->height, 48);
    EXPECT_EQ(e->width, 66);
    EXPECT_EQ(e->masked_areas[1][1], 66);
    EXPECT_EQ(e->masked_areas[1][3], 70);
    EXPECT_EQ(e->black_level, 0u);
    EXPECT_DOUBLE_EQ(e->pixel_aspect, 1.5);
    // Layout value 2 in tag 50711 sets both the diagonal width and the fixed filter pattern
    // checked next.
    EXPECT_EQ(e->fuji_diagonal_width, 1);
    EXPECT_EQ(e->cfa_pattern, 0x49494949u);
    EXPECT_NE(e->meta_offset, 0u);

    tiff_ifd zero_divisor;
    // A zero divisor must not be divided by: the aspect is then the first value, 3.
    zero_divisor.add_reals(50718, test::tiff_rational, {3, 0});
    EXPECT_DOUBLE_EQ(parsed(zero_divisor)->pixel_aspect, 3);
}

} // namespace
} // namespace tolvex
