// The median filter on colour differences and the two highlight stages, on small working images whose
// expected pixels are worked out here by other means (a plain sort, the colour-spread formula, hand sums).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/core/engine.h"
#include "tests/engine/pipeline/working_image.h"

namespace tolvex {
namespace {

using test::pixel4;

// A fixed seed makes a run repeatable. The exact numbers may differ between standard libraries,
// because the distribution's algorithm is not fixed by the standard; this does no harm, as
// expected values are computed from the same pixels. Channel 3 starts at 0.
std::vector<pixel4> random_pixels(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, 65535);
    std::vector<pixel4> pixels(count);
    for (pixel4& p : pixels)
        p = {static_cast<uint16_t>(value(random)), static_cast<uint16_t>(value(random)),
             static_cast<uint16_t>(value(random)), 0};
    return pixels;
}

// The same filter written with a full sort: one pass over channel c reading the unfiltered copy.
void reference_median_pass(std::vector<pixel4>& pixels, int width, int height, int c) {
    // The loops leave out the outermost rows and columns, which have no full 3 x 3 neighbourhood
    // and keep their values. The differences are kept as int because a colour can lie below green.
    const std::vector<pixel4> before = pixels;
    for (int row = 1; row + 1 < height; ++row)
        for (int col = 1; col + 1 < width; ++col) {
            std::vector<int> differences;
            for (int r = row - 1; r <= row + 1; ++r)
                for (int q = col - 1; q <= col + 1; ++q)
                    differences.push_back(before[r * width + q][c] - before[r * width + q][1]);
            std::sort(differences.begin(), differences.end());
            pixel4& p = pixels[row * width + col];
            // Entry 4 is the median of nine sorted differences. Adding green back can leave the
            // 16-bit range: a difference of 60000 on a green of 30000 gives 90000, stored as
            // 65535, and a negative sum is stored as 0.
            p[c] = static_cast<uint16_t>(std::clamp(differences[4] + p[1], 0, 65535));
        }
}

TEST(MedianFilter, MatchesASortedMedianOfTheColourDifferencesPassAfterPass) {
    const int width = 9, height = 7;
    for (int passes : {1, 3}) {
        std::vector<pixel4> expected = random_pixels(width * height, 7 + passes);
        c_tolvex_core e;
        e.colors = 3;
        e.median_passes = passes;
        // The engine has to be loaded before the reference runs, since expected is both the input
        // and the buffer that the reference filters in place.
        test::set_working_image(e, width, height, expected);
        e.apply_median_filter();
        // The engine leaves a working copy of the channel being filtered in channel 3. Blue is
        // filtered last, so the copy that remains is blue as it stood before the final pass; each
        // turn of the loop overwrites the array, and the last one counts.
        uint16_t blue_before_last_pass[width * height];
        for (int pass = 0; pass < passes; ++pass) {
            reference_median_pass(expected, width, height, 0);
            for (int i = 0; i < width * height; ++i)
                blue_before_last_pass[i] = expected[i][2];
            reference_median_pass(expected, width, height, 2);
        }
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                const pixel4 got = test::pixel_at(e, row, col);
                const pixel4& want = expected[row * width + col];
                ASSERT_EQ(got[0], want[0]) << passes << " passes at " << row << "," << col;
                ASSERT_EQ(got[1], want[1]);
                ASSERT_EQ(got[2], want[2]) << passes << " passes at " << row << "," << col;
                ASSERT_EQ(got[3], blue_before_last_pass[row * width + col]);
            }
    }
}

TEST(MedianFilter, ReplacesASpeckleAndLeavesUniformImagesBordersAndZeroPassesAlone) {
    c_tolvex_core e;
    e.colors = 3;
    e.median_passes = 1;
    // Red sits 100 above green everywhere except one speckle.
    std::vector<pixel4> pixels;
    for (int i = 0; i < 25; ++i)
        pixels.push_back({static_cast<uint16_t>(1100 + 10 * i), static_cast<uint16_t>(1000 + 10 * i), 500, 0});
    // Pixel 12 is the centre, with green 1120. Its difference jumps from 100 to 58880, but the
    // other eight remain 100, so the median is 100 and red returns to 1120 + 100 = 1220.
    pixels[12][0] = 60000;
    test::set_working_image(e, 5, 5, pixels);
    e.apply_median_filter();
    EXPECT_EQ(test::pixel_at(e, 2, 2)[0], 1000 + 10 * 12 + 100);
    EXPECT_EQ(test::pixel_at(e, 0, 0)[0], 1100);
    EXPECT_EQ(test::pixel_at(e, 4, 4)[0], 1100 + 10 * 24);

    // Zero and negative counts run no pass, so random pixels must survive. Four passes do run, on
    // an image where red minus green is 400 and blue minus green is 8700 everywhere, so each
    // median restores the value already there. Channel 3 is not compared, as the filter uses it
    // for its copy.
    for (int passes : {0, -2, 4}) {
        const bool uniform = passes > 0;
        c_tolvex_core f;
        f.colors = 3;
        f.median_passes = passes;
        const std::vector<pixel4> before =
            uniform ? std::vector<pixel4>(30, pixel4{700, 300, 9000, 0}) : random_pixels(30, 99);
        test::set_working_image(f, 6, 5, before);
        f.apply_median_filter();
        for (int i = 0; i < 30; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(f.image[i][c], before[i][c]) << passes << " passes, pixel " << i;
    }
}

// Blending keeps the brightness sum of the unclipped values and scales their spread around the mean by
// the ratio of clipped to unclipped spread.
pixel4 expected_blend(pixel4 value, int n, double ratio) {
    double mean = 0;
    for (int c = 0; c < n; ++c)
        mean += value[c];
    mean /= n;
    pixel4 out = value;
    // Deviations from the mean add up to 0, so scaling them leaves the sum unchanged apart from
    // truncation. Ratio 1 returns the pixel and ratio 0 turns it into its mean. Channels from n up
    // are passed through.
    for (int c = 0; c < n; ++c)
        out[c] = static_cast<uint16_t>(mean + ratio * (value[c] - mean));
    return out;
}

// Returns the sum of squared deviations from the mean, so callers take the square root of the
// quotient to get a linear ratio. For {60000, 20000, 40000} with clip 32767 and three channels,
// the clipped sum is about 1.087e8 and the unclipped one 8e8, a ratio of about 0.3686.
double spread(pixel4 value, int clip, int n, bool clipped) {
    double mean = 0, sum = 0;
    for (int c = 0; c < n; ++c)
        mean += clipped ? std::min<int>(value[c], clip) : value[c];
    mean /= n;
    for (int c = 0; c < n; ++c) {
        double d = (clipped ? std::min<int>(value[c], clip) : value[c]) - mean;
        sum += d * d;
    }
    return sum;
}

// One unit of tolerance allows for truncation landing on either side of a whole number when the
// engine and the formula round differently.
void expect_close(pixel4 got, pixel4 want, int n) {
    for (int c = 0; c < n; ++c)
        EXPECT_NEAR(got[c], want[c], 1) << "channel " << c;
}

TEST(BlendHighlights, GivesClippedPixelsTheSpreadOfTheirClippedValues) {
    for (int n : {3, 4}) {
        c_tolvex_core e;
        e.colors = n;
        // 65535 x 0.5 = 32767.5, truncated.
        const float multipliers[4] = {1.0f, 0.5f, 0.75f, 2.0f};
        std::copy(multipliers, multipliers + 4, e.scale_multipliers);
        // The clip level comes from the smallest multiplier, 0.5, which belongs to channel 1. It
        // is the same for three and four colours because the fourth multiplier is 2.
        const int clip = 32767;
        // Channel 2 sits exactly on the clip level, which does not count as clipped, so this pixel
        // must come back bit for bit. The white pixel is clipped but has no spread: each channel
        // equals the mean, and no ratio can move it.
        const pixel4 unclipped{30000, 12000, 32767, 500};
        const pixel4 coloured{60000, 20000, 40000, 30000};
        const pixel4 white{65535, 65535, 65535, 65535};
        test::set_working_image(e, 3, 1, {unclipped, coloured, white});
        e.blend_highlights();
        EXPECT_EQ(test::pixel_at(e, 0, 0), unclipped);
        const double ratio = std::sqrt(spread(coloured, clip, n, true) / spread(coloured, clip, n, false));
        SCOPED_TRACE(n);
        expect_close(test::pixel_at(e, 0, 1), expected_blend(coloured, n, ratio), n);
        EXPECT_EQ(test::pixel_at(e, 0, 2), white);
    }
}

TEST(BlendHighlights, ReusesTheLastRatioWhenClippedValuesAreFlatAndStartsNeutral) {
    c_tolvex_core e;
    e.colors = 3;
    std::fill(e.scale_multipliers, e.scale_multipliers + 4, 0.5f);
    // Half of 65535, truncated, as all the multipliers are 0.5.
    const int clip = 32767;
    // All three above the clip: the clipped values carry no spread, so q is 0.
    const pixel4 flat_first{40000, 50000, 60000, 0};
    const pixel4 coloured{60000, 20000, 40000, 0};
    // Has the same values as flat_first, so a different result can only come from the coloured
    // pixel between them. The first turns into its mean, 50000. The last takes over the ratio of
    // about 0.3686 and becomes roughly 46314, 50000 and 53685, which makes the pixel order
    // essential.
    const pixel4 flat_again{40000, 50000, 60000, 0};
    test::set_working_image(e, 3, 1, {flat_first, coloured, flat_again});
    e.blend_highlights();
    expect_close(test::pixel_at(e, 0, 0), pixel4{50000, 50000, 50000, 0}, 3);
    const double ratio = std::sqrt(spread(coloured, clip, 3, true) / spread(coloured, clip, 3, false));
    expect_close(test::pixel_at(e, 0, 2), expected_blend(flat_again, 3, ratio), 3);
}

TEST(BlendHighlights, ChangesNothingWhenTheSmallestMultiplierIsOneOrTheColourCountIsOther) {
    struct row {
        int colors;
        float smallest;
    };
    // With a smallest multiplier of 1 or more, no 16-bit value can exceed the clip level. The rows
    // with one and two colours use 0.25, which would clip many of the random values, so there it
    // is the colour count that prevents a change.
    for (const row c : {row{3, 1.0f}, row{4, 1.5f}, row{1, 0.25f}, row{2, 0.25f}}) {
        c_tolvex_core e;
        e.colors = c.colors;
        std::fill(e.scale_multipliers, e.scale_multipliers + 4, 2.0f);
        e.scale_multipliers[0] = c.smallest;
        const std::vector<pixel4> before = random_pixels(20, 5);
        test::set_working_image(e, 5, 4, before);
        e.blend_highlights();
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(test::pixel_at(e, i / 5, i % 5), before[i]) << c.colors;
    }
}

// Channel 1 has the largest multiplier and is the reference; channel 0 (limit 8000) is rebuilt: values
// from 8000 to 15999 teach, values from 16000 up are raised.
c_tolvex_core& rebuild_engine(c_tolvex_core& e, int mode, int shift) {
    // Sets up the engine passed in and returns the same object. The shift selects the block size,
    // 4 >> shift: 2 at half size and 4 otherwise. The limit of channel 0 is 32000 * 0.25 = 8000.
    e.colors = 3;
    e.highlight_mode = mode;
    e.half_size_shift = static_cast<uint16_t>(shift);
    const float multipliers[4] = {0.25f, 1.0f, 0.25f, 0};
    std::copy(multipliers, multipliers + 4, e.scale_multipliers);
    return e;
}

// 12000 / 8000 is 1 in integer division and the reference 40000 exceeds 24000, so a block filled
// with this pixel teaches the ratio 12000 / 40000 = 0.3.
const pixel4 teaching{12000, 40000, 0, 0};
// 16000 / 8000 is 2, the lowest quotient that counts as clipped. With ratio 1 the value is raised
// to the reference, 65000.
const pixel4 clipped{16000, 65000, 0, 0};

TEST(RebuildHighlights, RaisesClippedValuesToTheReferenceWhereNothingWasLearned) {
    // A 4 x 5 image with blocks of 2 has two block rows and one row left over; an 8 x 6 image with
    // blocks of 4 has one block row and two rows left over.
    struct row {
        int shift, width, height, untouched_rows;
    };
    // Block size 2 at half size, 4 otherwise; rows and columns beyond the last whole block stay.
    for (const row c : {row{1, 4, 5, 1}, row{0, 8, 6, 2}}) {
        c_tolvex_core e;
        rebuild_engine(e, 5, c.shift);
        std::vector<pixel4> pixels(c.width * c.height, clipped);
        // 15999 lies in the teaching range, but the other pixels of its block are clipped. A block
        // teaches only when all its pixels do, so nothing is learned and the other pixels are
        // still raised with ratio 1.
        pixels[0] = {15999, 65000, 0, 0}; // below 2 x limit: never raised
        test::set_working_image(e, c.width, c.height, pixels);
        e.rebuild_highlights();
        for (int row = 0; row < c.height; ++row)
            for (int col = 0; col < c.width; ++col) {
                const bool untouched = row >= c.height - c.untouched_rows || (row == 0 && col == 0);
                EXPECT_EQ(test::pixel_at(e, row, col)[0], untouched ? pixels[row * c.width + col][0] : 65000)
                    << c.shift << " at " << row << "," << col;
                EXPECT_EQ(test::pixel_at(e, row, col)[1], 65000);
            }
    }
}

TEST(RebuildHighlights, SpreadsLearnedRatiosSweepBySweepUpToTheModesBound) {
    // Three block rows, forty block columns; only block column 0 teaches (ratio 0.3).
    const int map_columns = 40, width = 2 * map_columns, height = 6;
    std::vector<pixel4> pixels(width * height, clipped);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < 2; ++col)
            pixels[row * width + col] = teaching;
    struct row {
        int mode;
        int last_spread_column; // block columns beyond it end at ratio 1
    };
    // A block column takes two sweeps (middle row, then the edge rows beside it). Mode 3 allows 16 sweeps,
    // mode 9 up to 1024 but stops once nothing changes.
    for (const row c : {row{3, 8}, row{9, map_columns - 1}}) {
        c_tolvex_core e;
        rebuild_engine(e, c.mode, 1);
        test::set_working_image(e, width, height, pixels);
        e.rebuild_highlights();
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(test::pixel_at(e, 0, 0), teaching);
        for (int block = 1; block < map_columns; ++block) {
            // The middle block row is read because it fills first. A value above 16000 shows that
            // the pixel was raised, and one below 65000 that a learned ratio below 1 was used;
            // exactly 65000 means that the sweeps never reached the block.
            const uint16_t middle = test::pixel_at(e, 2, 2 * block)[0];
            if (block <= c.last_spread_column) {
                EXPECT_GT(middle, 16000) << block;
                EXPECT_LT(middle, 65000) << block;
            } else {
                EXPECT_EQ(middle, 65000) << block;
            }
        }
        // The first sweep fills only the middle block next to the teachers: weights 1 + 2 + 1 > 3.
        const float grow = std::pow(2.0f, 4.0f - c.mode);
        // The teaching block's sums are 4 * 12000 and 4 * 40000. In mode 3 grow is 2, giving (1.2
        // + 2) / 6 = 0.533 and a value near 34667; in mode 9 grow is 1/32, giving about 0.305 and
        // a value near 19853.
        const float ratio = 48000.0f / 160000.0f;
        const double first = (4 * ratio + grow) / (4 + grow);
        EXPECT_NEAR(test::pixel_at(e, 2, 2)[0], first * 65000, 1);
    }
}

// The rebuild as a plain sequence of full sweeps over the map, for comparison on irregular images.
void reference_rebuild(std::vector<pixel4>& pixels, int width, int height, int mode, const float (&m)[4]) {
    // The reference channel is fixed at 1 and the block size at 2, so this matches the engine only
    // at half size and with the largest multiplier in channel 1. Integer division drops rows and
    // columns that do not fill a block.
    const int block = 2, rows = height / block, columns = width / block, kc = 1;
    // Acts as an extra neighbour of ratio 1 with this weight, pulling spread ratios towards 1. It
    // halves with each mode, from 2 in mode 3 to 1/32 in mode 9, while the sweep bound 32 / grow
    // rises from 16 to 1024.
    const float grow = std::pow(2.0f, 4.0f - mode);
    // Corners and sides alternate, so 1 + d % 2 gives corners weight 1 and sides weight 2.
    // Reordering the table would break the weights.
    const int directions[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
    for (int c : {0, 2}) {
        const int limit = static_cast<int>(32000 * m[c]);
        std::vector<float> map(rows * columns, 0);
        for (int r = 0; r < rows; ++r)
            for (int q = 0; q < columns; ++q) {
                int count = 0, sum0 = 0, sum1 = 0;
                for (int i = 0; i < block * block; ++i) {
                    const pixel4& v = pixels[(r * block + i / block) * width + q * block + i % block];
                    // The quotient is 1 for values from limit up to 2 * limit - 1, that is, 8000
                    // to 15999. The condition on the reference keeps dark pixels from teaching.
                    if (v[c] / limit == 1 && v[kc] > 24000) {
                        ++count;
                        sum0 += v[c];
                        sum1 += v[kc];
                    }
                }
                if (count == block * block)
                    map[r * columns + q] = static_cast<float>(sum0) / static_cast<float>(sum1);
            }
        for (int sweep = 0; sweep < static_cast<int>(32 / grow); ++sweep) {
            for (int r = 0; r < rows; ++r)
                for (int q = 0; q < columns; ++q) {
                    // Zero means no ratio yet. Learned and already spread entries are skipped, so
                    // a later sweep never revises them.
                    if (map[r * columns + q] != 0)
                        continue;
                    float sum = 0;
                    int weight = 0;
                    for (int d = 0; d < 8; ++d) {
                        const int y = r + directions[d][0], x = q + directions[d][1];
                        // Skips negative entries as well as empty ones: they were filled during
                        // the current sweep and must not feed it, or the result would depend on
                        // the scan order.
                        if (y < 0 || x < 0 || y >= rows || x >= columns || !(map[y * columns + x] > 0))
                            continue;
                        sum += (1 + d % 2) * map[y * columns + x];
                        weight += 1 + d % 2;
                    }
                    if (weight > 3)
                        map[r * columns + q] = -(sum + grow) / (weight + grow);
                }
            // Turns this sweep's entries positive so that the next one can read them. If there
            // were none, later sweeps would find the same map and change nothing, so the loop can
            // stop early.
            bool negative = false;
            for (float& entry : map)
                if (entry < 0) {
                    entry = -entry;
                    negative = true;
                }
            if (!negative)
                break;
        }
        for (int r = 0; r < rows * block; ++r)
            for (int q = 0; q < columns * block; ++q) {
                pixel4& v = pixels[r * width + q];
                const float entry =
                    map[(r / block) * columns + q / block] == 0 ? 1 : map[(r / block) * columns + q / block];
                // A block that was never reached uses ratio 1, the reference value itself. The
                // test below it only ever raises clipped values; a product lower than the present
                // value is dropped.
                const int raised = static_cast<int>(entry * v[kc]);
                if (v[c] / limit > 1 && v[c] < raised)
                    v[c] = static_cast<uint16_t>(std::min(raised, 65535));
            }
    }
}

TEST(RebuildHighlights, MatchesFullSweepsOnIrregularImagesInEveryMode) {
    const int width = 64, height = 40;
    std::mt19937 random(17);
    // Patches of teaching, clipped and dark blocks, so that ratios spread around obstacles.
    std::vector<pixel4> pixels(width * height);
    // The kinds are, in order, teaching, clipped and dark for channels 0 and 2, both with limit
    // 8000. The random addition stays below 3000, so no pixel changes kind: 12000 grows to at most
    // 14999, and 20000 to at most 22999.
    const pixel4 kinds[3] = {{12000, 40000, 9000, 0}, {16000, 65000, 20000, 0}, {3000, 5000, 1000, 0}};
    for (int r = 0; r < height; r += 2)
        for (int q = 0; q < width; q += 2) {
            // The kind is drawn once per 2 x 2 block, matching the half-size block grid. Drawn per
            // pixel, few blocks would have four teaching pixels and little could spread.
            const pixel4 kind = kinds[random() % 3];
            for (int i = 0; i < 4; ++i) {
                pixel4 v = kind;
                v[0] = static_cast<uint16_t>(v[0] + random() % 3000);
                v[2] = static_cast<uint16_t>(v[2] + random() % 3000);
                pixels[(r + i / 2) * width + q + i % 2] = v;
            }
        }
    for (int mode = 3; mode <= 9; ++mode) {
        c_tolvex_core e;
        rebuild_engine(e, mode, 1);
        test::set_working_image(e, width, height, pixels);
        e.rebuild_highlights();
        std::vector<pixel4> expected = pixels;
        reference_rebuild(expected, width, height, mode, {0.25f, 1.0f, 0.25f, 0});
        // Counts the pixels that the reference changed, so that agreement cannot come from both
        // sides leaving the picture alone.
        int changed = 0;
        for (int i = 0; i < width * height; ++i) {
            ASSERT_EQ(test::pixel_at(e, i / width, i % width), expected[i]) << "mode " << mode << " @" << i;
            changed += expected[i] != pixels[i];
        }
        EXPECT_GT(changed, 100) << mode;
    }
}

TEST(RebuildHighlights, NeverChangesTheReferenceChannelAndPicksTheFirstOfEqualMultipliers) {
    c_tolvex_core e;
    // Has to run before the multiplier is changed, as it writes all four. Channel 2 then has limit
    // 32000, so 50000 / 32000 is 1: its blocks teach, but no value there is high enough to be
    // raised.
    rebuild_engine(e, 4, 1);
    e.scale_multipliers[2] = 1.0f; // ties with channel 1: channel 1 stays the reference
    test::set_uniform_image(e, 4, 4, {16000, 65000, 50000, 0});
    e.rebuild_highlights();
    // Channel 2 has limit 32000 and 50000 is not clipped (below 64000); channel 0 is raised.
    EXPECT_EQ(test::pixel_at(e, 1, 1), (pixel4{65000, 65000, 50000, 0}));
}

} // namespace
} // namespace tolvex
