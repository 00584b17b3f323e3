// Canon CIFF files written by our builders and opened from memory and decoded: identified, decoded,
// assembled (with the PowerShot 600's own correction) and white-balanced into the backup.
#include <gtest/gtest.h>

#include "tests/engine/core/open_bytes.h"
#include "tests/support/canon_600_writer.h"
#include "tests/support/ciff_writer.h"
#include "tests/support/crw_encoder.h"
#include "tests/support/sample_frames.h"

namespace tolvex {
namespace {

using test::ciff_heap;

TEST(CanonOpen, ACrwFileOpensIntoAHalfSizeWorkingImage) {
    const int width = 640, height = 48;
    std::vector<uint16_t> samples = test::synthetic_frame(width, height, 10, 8);
    ciff_heap properties;
    properties.data(0x1031, test::ciff_sensor_size(width, height)).data(0x1835, test::ciff_u32(2));
    std::vector<uint8_t> file = test::canon_camera_file(
        "PowerShot S30", test::encode_crw_raw_data(samples, width, height, {2, false}), properties);

    session p;
    ASSERT_EQ(test::open_and_decode(p, file), status());
    ASSERT_TRUE(p.engine());
    EXPECT_EQ(p.engine()->raw_decoder, decoder_id::decode_canon_crw);
    EXPECT_EQ(p.engine()->data_error, 0);
    EXPECT_EQ(p.engine()->image_width, width / 2);
    EXPECT_EQ(p.engine()->image_height, height / 2);
    EXPECT_EQ(p.backup_bytes(), size_t{width / 2} * (height / 2) * 8);
}

TEST(CanonOpen, APowerShot600FileOpensWithItsCorrectionApplied) {
    const int rows = 613, columns = test::canon_600_row_samples;
    std::vector<uint16_t> samples(static_cast<size_t>(rows) * columns);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col)
            samples[static_cast<size_t>(row) * columns + col] = static_cast<uint16_t>(col >= 854 ? 30 : 300 + col % 7);
    ciff_heap properties;
    properties.value(0x5813, test::ciff_float_value(1));
    std::vector<uint8_t> file =
        test::canon_camera_file("PowerShot 600", test::canon_600_frame(samples, rows), properties);

    session p;
    ASSERT_EQ(test::open_and_decode(p, file), status());
    ASSERT_TRUE(p.engine());
    EXPECT_EQ(p.engine()->raw_decoder, decoder_id::decode_canon_600);
    // The masked strip gives a black of 26, which the correction folds into its white.
    EXPECT_EQ(p.summary().black_level, 0u);
    EXPECT_EQ(p.summary().white_level, (1023u - 26) * 1109 >> 9);
    EXPECT_EQ(p.summary().camera_to_rgb[2][2], 2067 / 1024.0f); // the flash matrix
}

} // namespace
} // namespace tolvex
