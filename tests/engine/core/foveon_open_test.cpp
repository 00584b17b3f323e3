// X3F files written by our builders and opened from memory and decoded: the tree-coded pictures are
// calibrated from the file's own block after assembly, when the file itself is already closed.
#include <gtest/gtest.h>

#include "tests/engine/core/open_bytes.h"
#include "tests/support/container_builders.h"
#include "tests/support/foveon_encoder.h"

namespace tolvex {
namespace {

using test::x3f_pixel;

std::vector<uint8_t> tree_coded_file(uint32_t format, const std::vector<uint8_t>& calibration_records) {
    const int width = 16, height = 24;
    std::vector<x3f_pixel> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.push_back(
            {static_cast<int16_t>(300 + i % 7), static_cast<int16_t>(400 - i % 5), static_cast<int16_t>(200 + i % 3)});
    std::vector<int16_t> differences(1024);
    for (int i = 0; i < 1024; ++i)
        differences[i] = static_cast<int16_t>(i - 512);
    std::vector<uint8_t> data =
        test::x3f_tree_encode(pixels, width, height, test::x3f_complete_coding(differences), format == 5);
    // The block sits 8 bytes into its section, behind the section's mark and one more word.
    std::vector<uint8_t> camf(4, 0);
    std::vector<uint8_t> block = test::camf_scrambled_block(calibration_records, 77);
    camf.insert(camf.end(), block.begin(), block.end());
    return test::x3f_file(
        {{test::x3f_image, test::x3f_image_body(format, width, height, data)},
         {test::x3f_camf, camf},
         {test::x3f_properties, test::x3f_property_body({{"CAMMANUF", "SIGMA"}, {"CAMMODEL", "SD10"}})}});
}

TEST(FoveonOpen, TreeCodedFilesAreCalibratedFromTheBlockReadBeforeTheFileCloses) {
    const std::vector<uint8_t> records = test::camf_records({{"IncludeBlocks", {{"Marker", "kept"}}}}, {});
    for (uint32_t format : {5u, 6u}) {
        SCOPED_TRACE(format);
        session p;
        ASSERT_EQ(test::open_and_decode(p, tree_coded_file(format, records)), status());
        ASSERT_TRUE(p.engine());
        EXPECT_EQ(p.engine()->raw_decoder, decoder_id::decode_foveon_sd);
        EXPECT_FALSE(p.engine()->file);
        const char* marker = p.engine()->find_camf_parameter("IncludeBlocks", "Marker");
        ASSERT_NE(marker, nullptr);
        EXPECT_STREQ(marker, "kept");
        EXPECT_TRUE(p.backup());
    }
}

} // namespace
} // namespace tolvex
