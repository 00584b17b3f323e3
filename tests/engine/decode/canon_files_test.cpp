// Whole CIFF files as our writer builds them: the container reader finds the camera and the sensor
// in them, and the decoder reads the raw data that starts right after the container header.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/memory.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/canon_600_writer.h"
#include "tests/support/ciff_writer.h"
#include "tests/support/crw_encoder.h"

namespace tolvex {
namespace {

using test::ciff_heap;

std::unique_ptr<c_tolvex_core> read_container(std::vector<uint8_t> file) {
    uint32_t length = static_cast<uint32_t>(file.size());
    auto e = test::engine_over_bytes(std::move(file));
    e->read_ciff_heap(26, length - 26);
    return e;
}

void allocate_frame(c_tolvex_core& e) {
    e.raw_image.reset(static_cast<uint16_t*>(guarded_calloc(uint64_t{e.raw_width} * (e.raw_height + 7u), 2)));
    ASSERT_EQ(e.seek_file(26), 0);
}

TEST(CanonFiles, ACrwFileCarriesItsSensorTableSetAndCodedFrame) {
    const int width = 512, height = 40;
    std::mt19937 random(21);
    std::vector<uint16_t> samples(width * height);
    for (uint16_t& s : samples)
        s = static_cast<uint16_t>(300 + random() % 400);
    ciff_heap properties;
    properties.data(0x080A, test::ciff_make_model("Canon", "Canon PowerShot S30"))
        .data(0x1031, test::ciff_sensor_size(width, height))
        .data(0x1835, test::ciff_u32(1));
    ciff_heap root;
    root.data(0x2005, test::encode_crw_raw_data(samples, width, height, {1, false})).heap(0x300A, properties);

    auto e = read_container(test::ciff_file(root));
    EXPECT_STREQ(e->make, "Canon");
    EXPECT_STREQ(e->model, "Canon PowerShot S30");
    EXPECT_EQ(e->compression, 1);
    ASSERT_EQ(e->raw_width, width);
    ASSERT_EQ(e->raw_height, height);
    allocate_frame(*e);
    e->decode_canon_crw();
    EXPECT_EQ(e->data_error, 0);
    EXPECT_EQ(e->white_level, 0x3FFu);
    for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(e->raw_image[i], samples[i]) << i;
}

TEST(CanonFiles, APowerShot600FileCarriesItsFlashAndInterlacedRows) {
    const int rows = 613, columns = test::canon_600_row_samples;
    std::vector<uint16_t> samples(static_cast<size_t>(rows) * columns);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint16_t>(i % 1021);
    ciff_heap properties;
    properties.data(0x080A, test::ciff_make_model("Canon", "Canon PowerShot 600"))
        .value(0x5813, test::ciff_float_value(1))
        .value(0x5814, test::ciff_float_value(11.5f));
    ciff_heap root;
    root.data(0x2005, test::canon_600_frame(samples, rows)).heap(0x300A, properties);

    auto e = read_container(test::ciff_file(root));
    EXPECT_STREQ(e->model, "Canon PowerShot 600");
    EXPECT_EQ(e->flash_used, 1.0f);
    EXPECT_EQ(e->exposure_value, 11.5f);
    // The sizes identification gives this camera.
    e->height = rows;
    e->width = 854;
    e->raw_height = rows;
    e->raw_width = static_cast<uint16_t>(columns);
    allocate_frame(*e);
    e->decode_canon_600();
    EXPECT_EQ(e->data_error, 0);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(e->raw_image[i], samples[i]) << i;
}

} // namespace
} // namespace tolvex
