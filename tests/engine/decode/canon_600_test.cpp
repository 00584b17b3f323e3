// The PowerShot 600 decoder (row order, packing, short files) and its colour correction: per-site
// gains, the preset interpolation, the grey-area balance with its margins, and the matrix choice.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/memory.h"
#include "tests/engine/decoder_buffers.h"
#include "tests/support/canon_600_writer.h"

namespace tolvex {
namespace {

using test::canon_600_row_bytes;
using test::canon_600_row_samples;

// Two bits per site, lowest pair first, two sites per row: 0xE4 gives rows 0 1 and 2 3, then 0xE1
// gives rows 1 0 and 2 3. The pattern repeats every four rows, and each 2 x 2 group holds all four
// colours once.
constexpr uint32_t camera_pattern = 0xE1E4E1E4;

// The height comes first here, while decoder_engine takes the raw width first.
std::unique_ptr<c_tolvex_core> decoder_over(std::vector<uint8_t> bytes, int height, int raw_width) {
    auto e = test::decoder_engine(std::move(bytes), raw_width, height, camera_pattern, 4);
    return e;
}

// Values stay within ten bits through the mask: sample 28 of row 0 is 28 * 37 = 1036, stored as
// 12. Each row adds a further 101, so the pattern depends on the row as well as on the running
// index.
std::vector<uint16_t> numbered_frame(int height) {
    std::vector<uint16_t> samples(static_cast<size_t>(height) * canon_600_row_samples);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint16_t>((i * 37 + i / canon_600_row_samples * 101) & 0x3FF);
    return samples;
}

// Heights 5 and 4 cover an odd and an even split of the rows, and height 1 leaves no odd row to
// read. The raw buffer must have room for at least seven rows past the frame, since the test reads
// them to catch stray writes.
TEST(DecodeCanon600, PlacesEvenRowsThenOddRowsOfTheFile) {
    for (int height : {5, 4, 1}) {
        std::vector<uint16_t> samples = numbered_frame(height);
        auto e = decoder_over(test::canon_600_frame(samples, height), height, canon_600_row_samples);
        e->decode_canon_600();
        EXPECT_EQ(e->data_error, 0);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < canon_600_row_samples; ++col)
                ASSERT_EQ(e->raw_image[row * canon_600_row_samples + col], samples[row * canon_600_row_samples + col])
                    << "height " << height << " row " << row << " col " << col;
        // Nothing lands past the frame, not even for an even height.
        for (int i = 0; i < 7 * canon_600_row_samples; ++i)
            ASSERT_EQ(e->raw_image[height * canon_600_row_samples + i], 0) << height;
    }
}

TEST(DecodeCanon600, FileRowFiveIsFrameRowOneForHeightFive) {
    // Each stored row carries its file index, so the frame shows the order directly.
    std::vector<uint8_t> file;
    for (int file_row = 0; file_row < 5; ++file_row) {
        // One value fills the whole row, so a single column is enough to tell which stored row
        // landed where: file row 3, counted from zero, carries 301 and must appear in frame row 1.
        std::vector<uint16_t> row(canon_600_row_samples, static_cast<uint16_t>(file_row * 100 + 1));
        std::vector<uint8_t> bytes = test::canon_600_row(row.data());
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    auto e = decoder_over(file, 5, canon_600_row_samples);
    e->decode_canon_600();
    const int frame_row_of_file_row[5] = {0, 2, 4, 1, 3};
    for (int file_row = 0; file_row < 5; ++file_row)
        EXPECT_EQ(e->raw_image[frame_row_of_file_row[file_row] * canon_600_row_samples + 17], file_row * 100 + 1);
}

// The stored rows keep their full length while the frame is 800 wide. The samples past column 800
// must be consumed but dropped: if they were written, they would run into the start of the next
// row, at index 800 for row 1.
TEST(DecodeCanon600, ANarrowFrameKeepsEachRowInItsOwnPlace) {
    std::vector<uint16_t> samples = numbered_frame(3);
    auto e = decoder_over(test::canon_600_frame(samples, 3), 3, 800);
    e->decode_canon_600();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 800; ++col)
            ASSERT_EQ(e->raw_image[row * 800 + col], samples[row * canon_600_row_samples + col]);
}

TEST(DecodeCanon600, AShortFileRecordsADataErrorAndKeepsTheRowsBeforeIt) {
    std::vector<uint16_t> samples = numbered_frame(5);
    std::vector<uint8_t> file = test::canon_600_frame(samples, 5);
    // Half a stored row is cut from the end. With five rows the file order is 0, 2, 4, 1, 3, so
    // only frame row 3 is damaged and the other four are complete.
    file.resize(file.size() - canon_600_row_bytes / 2);
    auto e = decoder_over(file, 5, canon_600_row_samples);
    e->decode_canon_600();
    EXPECT_EQ(e->data_error, 1);
    for (int row : {0, 1, 2, 4})
        EXPECT_EQ(e->raw_image[row * canon_600_row_samples + 5], samples[row * canon_600_row_samples + 5]) << row;
    // Frame row 3 is the last one stored: its first half arrived.
    EXPECT_EQ(e->raw_image[3 * canon_600_row_samples + 5], samples[3 * canon_600_row_samples + 5]);
}

// An engine holding an assembled half-size working image of the camera's pattern.
std::unique_ptr<c_tolvex_core> working_image(int height, int width) {
    auto e = std::make_unique<c_tolvex_core>();
    e->height = static_cast<uint16_t>(height);
    e->width = static_cast<uint16_t>(width);
    e->half_size_shift = 1;
    // Each cell covers 2 x 2 sites and the size rounds up, so a height of 41 gives 21 cell rows,
    // the last one holding a single row of sites.
    e->image_height = static_cast<uint16_t>((height + 1) >> 1);
    e->image_width = static_cast<uint16_t>((width + 1) >> 1);
    e->cfa_pattern = camera_pattern;
    e->colors = 4;
    // A cell is four 16-bit channels, hence 8 bytes. The zeroed memory matters: channels that a
    // test does not fill read as 0.
    e->image.reset(static_cast<working_pixel*>(guarded_calloc(uint64_t{e->image_height} * e->image_width, 8)));
    return e;
}

// Every cell gets the same four values, so every block of the grey search sees the same ratios and
// the expected sums are plain multiples.
void fill_channels(c_tolvex_core& e, const int values[4]) {
    for (int i = 0; i < e.image_height * e.image_width; ++i)
        for (int c = 0; c < 4; ++c)
            e.image[i][c] = static_cast<uint16_t>(values[c]);
}

// The multiplier is one over the blended weight, not a blend of reciprocals. At 1311 the upper
// preset counts 192 / 280, so channel 0 has the weight 485 * 192 / 280 + 396 * 88 / 280 = 457.03.
// Outside the table the nearest preset is used unchanged, with no extrapolation.
TEST(Canon600PresetBalance, InterpolatesBetweenTheNeighbouringPresets) {
    struct preset_case {
        int temperature;
        double frac;
        int lo, hi;
    };
    const double weights[4][4] = {
        {358, 397, 565, 452}, {390, 367, 499, 517}, {396, 348, 448, 537}, {485, 431, 508, 688}};
    const preset_case cases[] = {
        {1311, 192.0 / 280, 2, 3}, // the default temperature
        {700, 33.0 / 64, 0, 1},
        {731, 0, 1, 1},  // exactly on a preset
        {500, 0, 0, 0},  // below every preset
        {2000, 0, 3, 3}, // above every preset
    };
    for (const preset_case& p : cases) {
        c_tolvex_core e;
        e.canon_600_preset_balance(p.temperature);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(e.scale_multipliers[c], 1 / (p.frac * weights[p.hi][c] + (1 - p.frac) * weights[p.lo][c]), 1e-9)
                << p.temperature << " channel " << c;
    }
}

// Status 0 accepts the pair as it stands, 1 means it was corrected in place, and 2 rejects it and
// leaves it untouched. With a second ratio of 0 the target for the first is -38: a first ratio of
// 0 is moved to -38 + 20 = -18, and -250 is moved to -38 - 150 = -188. 600 misses by 638, more
// than 4 * 150, and is rejected.
TEST(ClassifyCanon600Ratio, SortsAndCorrectsColourRatios) {
    struct ratio_case {
        bool flash;
        int r0, r1, margin;
        int status, r0_after, r1_after;
    };
    const ratio_case cases[] = {
        {false, -38, 0, 150, 0, -38, 0},       // on target
        {false, -188, 0, 150, 0, -188, 0},     // the margin below the target still counts
        {false, 0, 0, 150, 1, -18, 0},         // above target + 20: pulled back by at most 20
        {false, -250, 0, 150, 1, -188, 0},     // below the margin: pulled up by the margin
        {false, 600, 0, 150, 2, 600, 0},       // a miss of four margins or more
        {false, 0, -265, 150, 2, 0, -265},     // second ratio out of range
        {false, 0, 462, 150, 2, 0, 462},       //
        {false, -109, 300, 150, 0, -109, 300}, // the steep-ratio target
        {false, -109, 400, 150, 1, -109, 307}, // clipped: never white
        {false, 0, -60, 150, 1, 0, -50},       //
        {true, -42, 50, 80, 1, -42, 12},       // the flash clamps harder and skips the range test
        {true, 3, -200, 80, 1, 3, -104},       //
        {true, -38, 0, 80, 0, -38, 0},         //
    };
    for (const ratio_case& k : cases) {
        c_tolvex_core e;
        e.flash_used = k.flash ? 1.0f : 0.0f;
        // The ratios are passed as an array because the call may rewrite them; both have to be
        // checked after it along with the status.
        int ratio[2] = {k.r0, k.r1};
        EXPECT_EQ(e.classify_canon_600_ratio(ratio, k.margin), k.status) << k.r0 << " " << k.r1;
        EXPECT_EQ(ratio[0], k.r0_after) << k.r0 << " " << k.r1;
        EXPECT_EQ(ratio[1], k.r1_after) << k.r0 << " " << k.r1;
    }
}

TEST(Canon600GrayBalance, AveragesWhiteBlocksIntoTheMultipliers) {
    // 40 x 40: block rows 14, 18, 22 and block columns 10 ... 38, so 45 blocks of two cells each.
    auto e = working_image(40, 40);
    // These values sit exactly on the target: (986 - 1024) * 1024 / 1024 = -38 for the first pair
    // and 0 for the second. A base of 1024 makes the first ratio equal to the plain difference.
    const int white[4] = {1024, 986, 800, 800};
    fill_channels(*e, white);
    e->canon_600_gray_balance();
    // The multiplier is one over the sum of the channel, not over its mean: 45 blocks of two cells
    // make 90 values, so channel 0 gets 1 / 92160.
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(e->scale_multipliers[c], static_cast<float>(1.0 / (90.0 * white[c]))) << c;
}

TEST(Canon600GrayBalance, LeavesThePresetWhenNoBlockIsGrey) {
    // The value 149 is one below the darkest level a block may have. In the uneven set the first
    // ratio is 0, but the second is (900 - 300) * 1024 / 300 = 2048, far out of range.
    const int too_dark[4] = {149, 149, 149, 149};
    const int uneven[4] = {1024, 1024, 300, 900};
    for (const int* values : {too_dark, uneven}) {
        auto e = working_image(40, 40);
        fill_channels(*e, values);
        const float preset[4] = {0.5f, 0.25f, 0.125f, 2.0f};
        std::memcpy(e->scale_multipliers, preset, sizeof preset);
        e->canon_600_gray_balance();
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(e->scale_multipliers[c], preset[c]);
    }
    // Fewer than 15 rows below the top margin: no block at all.
    auto flat = working_image(28, 40);
    // The colours would count as white, so only the lack of block rows can explain the unchanged
    // multiplier.
    const int white[4] = {1024, 986, 800, 800};
    fill_channels(*flat, white);
    flat->scale_multipliers[0] = 3;
    flat->canon_600_gray_balance();
    EXPECT_EQ(flat->scale_multipliers[0], 3);
}

// The corrected value follows from the target and the margin. With margin 60 the ratio -138 is
// raised to -38 - 60 = -98, so the second channel becomes 1024 - 98 = 926. With margin 20 the miss
// of 100 exceeds four margins, 80, and the block is rejected.
TEST(Canon600GrayBalance, TheMarginFollowsExposureAndFlash) {
    // First ratio -138, 100 below the target of -38: white only with the widest margin, otherwise
    // corrected by at most the margin.
    struct margin_case {
        float exposure;
        bool flash;
        int corrected;
    };
    const margin_case cases[] = {
        {0, false, 886},     // margin 150: white, uncorrected
        {10.6f, false, 926}, // exposure 11: margin 60
        {12.4f, false, 946}, // exposure 12: margin 40
        {13, false, 0},      // margin 20: a miss of 100 is not grey at all
        {5, true, 906},      // flash: margin 80
    };
    for (const margin_case& k : cases) {
        auto e = working_image(40, 40);
        e->exposure_value = k.exposure;
        e->flash_used = k.flash ? 1.0f : 0.0f;
        const int values[4] = {1024, 886, 800, 800};
        fill_channels(*e, values);
        e->canon_600_gray_balance();
        if (k.corrected == 0) {
            // No preset was loaded, so a multiplier that the balance leaves alone is still the
            // zero of a fresh engine.
            EXPECT_EQ(e->scale_multipliers[1], 0) << k.exposure;
            continue;
        }
        EXPECT_FLOAT_EQ(e->scale_multipliers[1], static_cast<float>(1.0 / (90.0 * k.corrected))) << k.exposure;
        // The first channel is the base of the ratio and is never corrected; only its partner
        // moves.
        EXPECT_FLOAT_EQ(e->scale_multipliers[0], static_cast<float>(1.0 / (90.0 * 1024))) << k.exposure;
    }
}

// Near-white blocks have a first ratio of 0, which is corrected to -18, so their second channel
// counts as 1006. They are used when 200 times the white count is below the near-white count: 1
// white block gives 200 < 1709, while 9 give 1800 against 1701, so the white ones win. Nine is the
// smallest count for which they do.
TEST(Canon600GrayBalance, NearWhiteBlocksCountOnlyWhenWhiteOnesAreRare) {
    // 100 x 200: 18 block rows of 95 blocks. The first `white` blocks are white, the rest near white.
    for (int white_blocks : {1, 9}) {
        auto e = working_image(100, 200);
        const int near_white[4] = {1024, 1024, 800, 800};
        const int white[4] = {1024, 986, 800, 800};
        fill_channels(*e, near_white);
        int placed = 0;
        // The loops visit blocks in steps of four rows and two columns. On the half-size image
        // that is two cells, one above the other, and no two blocks share a cell.
        for (int row = 14; row < 86 && placed < white_blocks; row += 4)
            for (int col = 10; col < 200 && placed < white_blocks; col += 2, ++placed)
                for (int half = 0; half < 2; ++half)
                    for (int c = 0; c < 4; ++c)
                        e->image[(row / 2 + half) * e->image_width + col / 2][c] = static_cast<uint16_t>(white[c]);
        e->canon_600_gray_balance();
        int near_blocks = 18 * 95 - white_blocks;
        // The multiplication comes before the shift, so the bracket is 1024 * 1006 / 1024 = 1006,
        // and the factor 2 stands for the two cells of each block.
        double expected =
            white_blocks * 200 < near_blocks ? 2.0 * near_blocks * (1024 * 1006 >> 10) : 2.0 * white_blocks * white[1];
        EXPECT_FLOAT_EQ(e->scale_multipliers[1], static_cast<float>(1.0 / expected)) << white_blocks;
    }
}

// The choice rests on two ratios to the third multiplier: the second gives mc and the fourth yc.
// The flash overrides both. One entry is not enough to tell the matrices apart, since 1 and 5
// share 1388 and differ only in the other, 3921 against 2067.
TEST(SelectCanon600Matrix, PicksTheMatrixFromTheBalanceOrTheFlash) {
    struct matrix_case {
        float mc, yc;
        bool flash;
        int m10, m22; // two entries that tell the matrices apart, in 1/1024
    };
    const matrix_case cases[] = {
        {1.1f, 0.8f, false, 1388, 3921}, // 1
        {1.1f, 0.9f, false, 1861, 2617}, // 0
        {1.0f, 0.5f, false, 1861, 2617}, // 0: mc must exceed 1
        {1.5f, 0.8f, false, 2153, 3040}, // 3
        {1.5f, 1.5f, false, 1861, 2617}, // 4 (the same numbers as 0)
        {1.5f, 2.5f, false, 1861, 2617}, // 0
        {2.5f, 0.5f, false, 1861, 2617}, // 0
        {1.5f, 0.8f, true, 1388, 2067},  // 5
        {1.1f, 0.8f, true, 1388, 2067},  // 5
    };
    for (const matrix_case& k : cases) {
        c_tolvex_core e;
        e.colors = 4;
        // Set beforehand so that the check below proves that selecting a matrix clears it.
        e.raw_color = 1;
        e.flash_used = k.flash ? 1.0f : 0.0f;
        const float multipliers[4] = {1, k.mc, 1, k.yc};
        std::memcpy(e.scale_multipliers, multipliers, sizeof multipliers);
        e.select_canon_600_matrix();
        EXPECT_EQ(e.raw_color, 0);
        // Dividing by 1024 is exact in a float, so the entries can be compared for equality.
        EXPECT_EQ(e.camera_to_rgb[1][0], k.m10 / 1024.0f) << k.mc << " " << k.yc;
        EXPECT_EQ(e.camera_to_rgb[2][2], k.m22 / 1024.0f) << k.mc << " " << k.yc;
    }

    // No third multiplier: no ratios, matrix 0; three colours leave the fourth column alone.
    c_tolvex_core e;
    e.colors = 3;
    e.camera_to_rgb[0][3] = 7;
    // With a third multiplier of 1 these values would select matrix 1, so getting matrix 0 shows
    // that the zero is handled before any ratio is used.
    const float multipliers[4] = {1, 1.1f, 0, 0.8f};
    std::memcpy(e.scale_multipliers, multipliers, sizeof multipliers);
    e.select_canon_600_matrix();
    EXPECT_EQ(e.camera_to_rgb[0][0], -190 / 1024.0f);
    EXPECT_EQ(e.camera_to_rgb[0][2], -1878 / 1024.0f);
    EXPECT_EQ(e.camera_to_rgb[0][3], 7);
}

TEST(FinishCanon600, ScalesEverySiteAndBalancesFromThePreset) {
    // The gain depends on the row modulo 4 and the column modulo 2, in units of 1 / 512. Site (4,
    // 4) has the raw value 60, so it becomes (60 - 40) * 1141 >> 9 = 44.
    const int scale[4][2] = {{1141, 1145}, {1128, 1109}, {1178, 1149}, {1128, 1109}};
    auto e = working_image(41, 40);
    e->black_level = 40;
    auto raw_value = [](int row, int col) { return 20 + (row * 7 + col * 3) % 60; };
    for (int row = 0; row < 41; ++row)
        for (int col = 0; col < 40; ++col) {
            // The colour is worked out here without cfa_color, so the test does not lean on the
            // function that the engine uses. The four sites of a cell have different colours, so
            // none overwrites another.
            int colour = camera_pattern >> ((row % 8 * 2 + col % 2) * 2) & 3;
            e->image[row / 2 * e->image_width + col / 2][colour] = static_cast<uint16_t>(raw_value(row, col));
        }
    e->finish_canon_600();

    for (int row = 0; row < 41; ++row)
        for (int col = 0; col < 40; ++col) {
            int colour = camera_pattern >> ((row % 8 * 2 + col % 2) * 2) & 3;
            // Values at or below the black level end at 0 instead of going negative, before the
            // gain is applied.
            int above_black = raw_value(row, col) > 40 ? raw_value(row, col) - 40 : 0;
            ASSERT_EQ(e->image[row / 2 * e->image_width + col / 2][colour], above_black * scale[row % 4][col % 2] >> 9)
                << row << " " << col;
        }
    // Everything stays below 150, so the preset stays and picks matrix 1.
    c_tolvex_core preset;
    // The expected multipliers come from a second engine that runs only the preset step, at the
    // temperature finish_canon_600 starts from.
    preset.canon_600_preset_balance(1311);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(e->scale_multipliers[c], preset.scale_multipliers[c]);
    EXPECT_EQ(e->camera_to_rgb[1][0], 1388 / 1024.0f);
    EXPECT_EQ(e->camera_to_rgb[2][2], 3921 / 1024.0f);
    // The white level is scaled by the smallest of the gains: 983 * 1109 >> 9 = 2129. The black
    // level becomes 0 because it has already been subtracted from the samples.
    EXPECT_EQ(e->white_level, (1023u - 40) * 1109 >> 9);
    EXPECT_EQ(e->black_level, 0u);
}

TEST(FinishCanon600, TheFlashForcesMatrixFiveAndABlackAboveTheDataClearsEverything) {
    auto e = working_image(40, 40);
    // These colours would pass as white, but the black level of 2000 lies above all of them and
    // clears the image.
    const int values[4] = {1024, 986, 800, 800};
    fill_channels(*e, values);
    e->black_level = 2000;
    e->flash_used = 1;
    e->finish_canon_600();
    for (int i = 0; i < e->image_height * e->image_width; ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(e->image[i][c], 0);
    // Only the second entry separates matrix 5 from matrix 1, which the preset picks without the
    // flash.
    EXPECT_EQ(e->camera_to_rgb[1][0], 1388 / 1024.0f);
    EXPECT_EQ(e->camera_to_rgb[2][2], 2067 / 1024.0f);
    EXPECT_EQ(e->white_level, (1023u - 2000u) * 1109u >> 9);
}

} // namespace
} // namespace tolvex
