// Whole CIFF files as our writer builds them, through identification, the decoder the processor
// would run and, for the PowerShot 600, the working-image assembly that hands over to its correction.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/engine/decoder_buffers.h"
#include "tests/support/canon_600_writer.h"
#include "tests/support/ciff_writer.h"
#include "tests/support/crw_encoder.h"
#include "tests/support/sample_frames.h"

namespace tolvex {
namespace {

using test::ciff_heap;

// What the processor does between identification and assembly, the working image included.
void decode_as_opened(c_tolvex_core& e) {
    test::allocate_decoder_buffers(e);
    ASSERT_EQ(e.seek_file(e.raw_data_offset), 0);
    c_tolvex_core::decoder_routine decode = c_tolvex_core::decoder_routine_of(e.raw_decoder);
    ASSERT_NE(decode, nullptr);
    (e.*decode)();
    e.image.reset(
        static_cast<working_pixel*>(guarded_calloc(uint64_t{e.image_height} * e.image_width, sizeof(working_pixel))));
}

TEST(CanonFiles, ACrwFileIsIdentifiedAndDecoded) {
    const int width = 512, height = 40;
    std::vector<uint16_t> samples = test::synthetic_frame(width, height, 10, 21);
    ciff_heap properties;
    properties.data(0x1031, test::ciff_sensor_size(width, height)).data(0x1835, test::ciff_u32(1));
    auto e = test::engine_over_bytes(test::canon_camera_file(
        "PowerShot S30", test::encode_crw_raw_data(samples, width, height, {1, false}), properties));
    e->identify_file();
    EXPECT_STREQ(e->make, "Canon");
    EXPECT_STREQ(e->model, "PowerShot S30");
    ASSERT_EQ(e->raw_decoder, decoder_id::decode_canon_crw);
    EXPECT_NE(e->raw_image_count, 0u);
    EXPECT_EQ(e->compression, 1);
    EXPECT_EQ(e->raw_data_offset, 26u);
    ASSERT_EQ(e->raw_width, width);
    ASSERT_EQ(e->raw_height, height);
    decode_as_opened(*e);
    EXPECT_EQ(e->data_error, 0);
    EXPECT_EQ(e->white_level, 0x3FFu);
    EXPECT_EQ(test::stored_frame(*e), samples);
}

TEST(CanonFiles, APowerShot600FileEndsBalancedAndWithoutBlack) {
    const int rows = 613, columns = test::canon_600_row_samples;
    // A dark masked strip right of the 854 visible columns.
    std::vector<uint16_t> samples(static_cast<size_t>(rows) * columns);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col)
            samples[static_cast<size_t>(row) * columns + col] = static_cast<uint16_t>(col >= 854 ? 30 : 60 + col % 5);
    ciff_heap properties;
    properties.value(0x5813, test::ciff_float_value(1)).value(0x5814, test::ciff_float_value(11.5f));
    auto e = test::engine_over_bytes(
        test::canon_camera_file("PowerShot 600", test::canon_600_frame(samples, rows), properties));
    e->identify_file();
    ASSERT_EQ(e->raw_decoder, decoder_id::decode_canon_600);
    ASSERT_EQ(e->width, 854);
    ASSERT_EQ(e->raw_width, columns);
    ASSERT_EQ(e->height, rows);
    EXPECT_EQ(e->flash_used, 1.0f);
    EXPECT_EQ(e->exposure_value, 11.5f);
    decode_as_opened(*e);
    EXPECT_EQ(e->data_error, 0);
    EXPECT_EQ(test::stored_frame(*e), samples);
    e->assemble_working_image();

    // The masked strip averages 30, so the black is 26; the correction folds it into the white.
    EXPECT_EQ(e->black_level, 0u);
    EXPECT_EQ(e->white_level, (1023u - 26) * 1109 >> 9);
    EXPECT_EQ(e->raw_color, 0);
    EXPECT_EQ(e->camera_to_rgb[2][2], 2067 / 1024.0f); // the flash matrix
    // Visible (0, 0) is colour 0 of the camera's pattern, scaled by the first per-site gain.
    EXPECT_EQ(e->image[0][0], (60 - 26) * 1141 >> 9);
}

// A real CRW file whose image data was cut away: what identification hands the decoder matches the
// file's own readings (decoder table 1, a 3152 x 2068 sensor), and the missing data only records damage.
TEST(CanonFiles, ARealCrwHeaderNamesItsTableAndSensor) {
    std::ifstream in(std::filesystem::path(TOLVEX_SAMPLES_DIR) / "exiftool" / "CanonRaw.crw", std::ios::binary);
    if (!in)
        GTEST_SKIP() << "no sample files";
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto e = test::engine_over_bytes(bytes);
    e->identify_file();
    ASSERT_EQ(e->raw_decoder, decoder_id::decode_canon_crw);
    EXPECT_EQ(e->compression, 1);
    EXPECT_EQ(e->raw_width, 3152);
    EXPECT_EQ(e->raw_height, 2068);
    decode_as_opened(*e);
    EXPECT_EQ(e->data_error, 1);
}

} // namespace
} // namespace tolvex
