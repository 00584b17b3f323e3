// Foveon processing on a synthetic calibration block: the helper rules (column average, curves), the
// stops for missing calibration, the defect words, the value range and the crop of a complete run.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "engine/core/memory.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/foveon_encoder.h"

namespace tolvex {
namespace {

// Copies the bytes, so a float entry can sit in the uint32_t word list that the calibration
// matrices share with integer entries. 1.0f becomes 0x3F800000, whereas a plain cast would store
// 1.
uint32_t bits_of(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

std::vector<uint32_t> float_bits(std::initializer_list<float> values) {
    std::vector<uint32_t> out;
    for (float v : values)
        out.push_back(bits_of(v));
    return out;
}

// The defaults describe a complete calibration, so each test names only its deviation. An empty
// bad_pixels list leaves the BadPixels matrix out altogether instead of writing an empty one.
struct calibration_options {
    bool spatial_gain = true;
    std::vector<uint32_t> bad_pixels;
};

std::vector<uint8_t> calibration_records(const calibration_options& o) {
    using test::camf_matrix;
    std::vector<camf_matrix> matrices = {
        {"DarkShieldColRange", 3, {4}, {1, 2, 3, 5}},
        {"PostPolyMatrix", 11, {3, 3, 3}, std::vector<uint32_t>(27, bits_of(0))},
        {"SaturationLevel", 3, {3}, {60000, 60000, 60000}},
        {"KeepImageArea", 3, {4}, {0, 0, 40, 30}},
        {"ActiveImageArea", 3, {4}, {4, 3, 36, 28}},
        {"ChromaDQ", 11, {3}, float_bits({6, 6, 6})},
        {"ColorDQCamRGB", 11, {3}, float_bits({3, 3, 3})},
        {"DarkShieldTop", 3, {4}, {1, 0, 5, 1}},
        {"DarkShieldBottom", 3, {4}, {1, 28, 5, 29}},
        {"AutoCamXYZ", 11, {3, 3}, float_bits({1, 0, 0, 0, 1, 0, 0, 0, 1})},
        {"AutoCorrect", 11, {3, 3}, float_bits({1, 0, 0, 0, 1, 0, 0, 0, 1})},
    };
    // SpatialGain is pushed only on request, which lets a test take this one matrix away while the
    // rest of the calibration stays valid.
    if (o.spatial_gain)
        matrices.push_back({"SpatialGain", 11, {3, 3, 3}, std::vector<uint32_t>(27, bits_of(1))});
    if (!o.bad_pixels.empty())
        matrices.push_back({"BadPixels", 3, {static_cast<uint32_t>(o.bad_pixels.size())}, o.bad_pixels});
    return test::camf_records({{"IncludeBlocks", {{"Nothing", "1"}}},
                               {"WhiteBalanceIlluminants", {{"Auto", "AutoCamXYZ"}}},
                               {"WhiteBalanceCorrections", {{"Auto", "AutoCorrect"}}}},
                              matrices);
}

constexpr int width = 40, height = 30;

// The (r * x) % 11 term breaks up the plain gradient. The largest value is 900 + 377 + 273 + 200 +
// 10 = 1760, so no sample overflows int16_t, and unprocessed() can recompute each one exactly.
int16_t original(int r, int x, int c) {
    return static_cast<int16_t>(900 + 13 * r + 7 * x + 100 * c + (r * x) % 11);
}

// Places the scrambled block after eight zero bytes, so meta_offset is 8. Offset, length and
// buffer are set before read_camf_data(), and the image is filled last. The scrambling key is the
// same in each call, so two engines differ only through the options and the balance name.
std::unique_ptr<c_tolvex_core> foveon_engine(const calibration_options& o, const char* balance = "Auto") {
    std::vector<uint8_t> records = calibration_records(o);
    std::vector<uint8_t> file(8, 0);
    std::vector<uint8_t> block = test::camf_scrambled_block(records, 99);
    file.insert(file.end(), block.begin(), block.end());
    auto e = test::engine_over_bytes(file);
    e->meta_offset = 8;
    // The length is that of the plain records, not of the scrambled block, and the buffer below is
    // allocated to exactly this size.
    e->meta_length = static_cast<uint32_t>(records.size());
    e->meta_buffer.reset(static_cast<uint8_t*>(guarded_malloc(e->meta_length, 1)));
    e->read_camf_data();
    e->width = e->raw_width = width;
    e->height = e->raw_height = height;
    std::strcpy(e->model2, balance);
    for (int i = 0; i < 3; ++i)
        e->camera_to_rgb[i][i] = 1;
    e->image.reset(static_cast<working_pixel*>(guarded_calloc(width * height, sizeof(working_pixel))));
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                e->image[r * width + x][c] = static_cast<uint16_t>(original(r, x, c));
    return e;
}

// Compares samples as signed values against original(), and also the frame size, because a
// completed run crops the picture. Dimensions are checked last, so the loops rely on the image
// still holding width * height pixels.
bool unprocessed(const c_tolvex_core& e) {
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                if (static_cast<int16_t>(e.image[r * width + x][c]) != original(r, x, c))
                    return false;
    return e.width == width && e.height == height;
}

TEST(FoveonProcessing, ColumnAverageDropsTheExtremesOfMoreThanTwoColumns) {
    // Only channel 0 is filled. Column 0 matters for the filtered case, whose first column is 1:
    // with factor 0.5, column 1 gives 20 + 0.5 * (20 - 10) = 25 and column 2 gives 30 + 0.5 * (30
    // - 20) = 35.
    working_pixel row[6] = {{10}, {20}, {30}, {100}, {40}, {0}};
    const int32_t two[2] = {1, 2}, four[2] = {1, 4};
    EXPECT_FLOAT_EQ(c_tolvex_core::foveon_column_average(row, 0, two, 0), 25);
    EXPECT_FLOAT_EQ(c_tolvex_core::foveon_column_average(row, 0, four, 0), 35); // (20+30+100+40-20-100)/2
    // The column filter adds cf times the step from the column before.
    EXPECT_FLOAT_EQ(c_tolvex_core::foveon_column_average(row, 0, two, 0.5f), (25 + 35) / 2.0f);
}

TEST(FoveonProcessing, CurvesStartAtZeroAndApplyOddSymmetrically) {
    c_tolvex_core e;
    auto curve = e.build_foveon_curve(10, 10, 0);
    const int n = static_cast<int>(4 * M_PI * 10 / 0.8f);
    // Entry 0 holds the length, here (int)157.08 = 157, and the curve itself starts at entry 1.
    // Inputs 0 to 156 therefore have an entry, while n and anything larger in magnitude give 0, as
    // the checks below show.
    EXPECT_EQ(curve[0], n);
    EXPECT_EQ(curve[1], 0);
    for (int v : {1, 5, n - 1})
        EXPECT_EQ(c_tolvex_core::apply_foveon_curve(curve.get(), -v),
                  -c_tolvex_core::apply_foveon_curve(curve.get(), v));
    EXPECT_EQ(c_tolvex_core::apply_foveon_curve(curve.get(), n), 0);
    EXPECT_EQ(c_tolvex_core::apply_foveon_curve(curve.get(), -n - 5), 0);
    EXPECT_GT(c_tolvex_core::apply_foveon_curve(curve.get(), 5), 0);
}

TEST(FoveonProcessing, MissingCalibrationLeavesThePictureAsDecoded) {
    // "Flash" has no entry in WhiteBalanceIlluminants, which lists only "Auto", so the lookup for
    // this balance finds no matrix.
    auto no_balance = foveon_engine({}, "Flash");
    no_balance->process_foveon();
    EXPECT_TRUE(unprocessed(*no_balance));
    auto no_gain = foveon_engine({false, {}});
    no_gain->process_foveon();
    EXPECT_TRUE(unprocessed(*no_gain));
}

TEST(FoveonProcessing, ACompleteRunCropsToTheActiveAreaWithinTheOutputRange) {
    auto e = foveon_engine({});
    e->process_foveon();
    // Active 4, 3, 36, 28 inside a kept area at 0, 0: 32 columns and 28 - 3 - 2 rows.
    EXPECT_EQ(e->width, 32);
    EXPECT_EQ(e->height, 23);
    for (int i = 0; i < 32 * 23; ++i)
        for (int c = 0; c < 3; ++c) {
            // The pixels are stored unsigned; the cast back to int16_t makes a negative result
            // visible as such instead of as a large positive number.
            ASSERT_GE(static_cast<int16_t>(e->image[i][c]), 0);
            ASSERT_LE(static_cast<int16_t>(e->image[i][c]), 26000);
        }
}

// A defect word holds the row from bit 20, the column from bit 8 and the neighbour bits in the low
// eight. The third engine repeats the first word with all neighbour bits set and must differ,
// which proves that the equality above it is not due to the words being ignored altogether.
TEST(FoveonProcessing, DefectWordsWithoutNeighboursOrOnTheBorderChangeNothing) {
    auto plain = foveon_engine({});
    plain->process_foveon();
    // Row 10, column 12, no neighbour bits; row 0 (border) with all bits.
    auto ignored = foveon_engine({true, {10u << 20 | 12u << 8, 0u << 20 | 12u << 8 | 0xFF}});
    ignored->process_foveon();
    EXPECT_EQ(std::memcmp(plain->image.get(), ignored->image.get(), 32 * 23 * sizeof(working_pixel)), 0);
    auto repaired = foveon_engine({true, {10u << 20 | 12u << 8 | 0xFF}});
    repaired->process_foveon();
    EXPECT_NE(std::memcmp(plain->image.get(), repaired->image.get(), 32 * 23 * sizeof(working_pixel)), 0);
}

} // namespace
} // namespace tolvex
