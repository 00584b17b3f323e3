// Whole-file identification of every maker container, on files written by the test builders: the
// signature chooses the reader, and the camera, stored frame and decoder come out of the rules.
#include <gtest/gtest.h>
#include <string>

#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"
#include "tests/support/container_builders.h"

namespace tolvex {
namespace {

using namespace test;

// One file with its expected identification. The name only labels failures; decodable says what is
// expected of the container itself, and the test combines it with whether the build has a routine
// for the decoder.
struct identified {
    const char* name;
    std::vector<uint8_t> file;
    const char* make;
    const char* model;
    uint16_t raw_width, raw_height;
    decoder_id decoder;
    bool decodable;
};

std::vector<uint8_t> text_file(const std::string& text, size_t size) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // Pads the text with zero bytes up to size; a size below the length of the text would cut it
    // short.
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> sinar_file() {
    byte_writer s(endian::little);
    // A 16-byte header gives the entry count and the directory offset, 16. Two 16-byte entries
    // follow, with META pointing to 100 and RAW0 to 300.
    s.text("PWAD").u32(2).u32(16).fill(4);
    s.u32(100).u32(0).text("META").fill(4);
    s.u32(300).u32(0).text("RAW0").fill(4);
    std::string name = "Sinar eMotion 75";
    // The directory ends at 48, so 72 filler bytes bring the name to 120, which is 20 bytes into
    // META. Its 16 characters are padded to a 64-byte field, putting the width at 184 and the
    // height at 186.
    s.fill(120 - s.size()).text(name).fill(64 - name.size()).u16(4992).u16(6668).u32(0).u16(200).u16(150);
    s.fill(1000);
    return s.take();
}

std::vector<uint8_t> smal_file() {
    byte_writer w(endian::little);
    w.fill(2).u8(9);
    size_t length_at = w.size();
    // The zero holds the place of the file length at offset 3. Height is written before width.
    w.u32(0).u32(2048).u16(480).u16(640).fill(3000);
    // Patched last, because the length, 3015 bytes here, is known only once everything has been
    // written.
    w.patch_u32(length_at, static_cast<uint32_t>(w.size()));
    return w.take();
}

std::vector<uint8_t> red_one_file() {
    byte_writer w(endian::big);
    // The signature sits at offset 4 and the dimensions at 52 and 56. The matching case still
    // expects a 0 by 0 raw frame and no decoder.
    w.u32(0).text("RED1").fill(44).u32(4096).u32(2160).fill(500);
    return w.take();
}

std::vector<identified> cases() {
    // Expected models are the shortened ones: SIGMA DP2 loses its repeated make and FinePix S5Pro
    // its first word. The Fuji 0x100 pair is height then width, so {1444, 4352} gives a frame 4352
    // wide and 1444 high.
    return {
        {"X3F",
         x3f_file({{x3f_image, x3f_image_body(30, 2640, 1760, std::vector<uint8_t>(100))},
                   {x3f_properties, x3f_property_body({{"CAMMANUF", "SIGMA"}, {"CAMMODEL", "SIGMA DP2"}})}}),
         "SIGMA", "DP2", 2640, 1760, decoder_id::decode_foveon_dp, true},
        {"Phase One",
         phase_one_header(0, {{0x108, 4000}, {0x109, 5488}, {0x10C, 3900}, {0x10D, 5400}, {0x10E, 1}, {0x10F, 1000}},
                          std::vector<uint8_t>(2000)),
         "Phase One", "H 25", 4000, 5488, decoder_id::decode_phase_one, true},
        {"Cine", cine_file(3, 0, 16), "CINE", "650", 1280, 800, decoder_id::decode_unpacked, true},
        {"Rollei", text_file("DSC-Image\nDAT=24.12.2003\nHDR=512\nX  =1024\nY  =768\nTX =80\nTY =60\nEOHD\n", 4096),
         "Rollei", "d530flex", 1024, 768, decoder_id::decode_rollei, true},
        {"Sinar IA", sinar_file(), "Sinar", "eMotion 75", 4992, 6668, decoder_id::decode_unpacked, true},
        {"SMaL", smal_file(), "SMaL", "v9 640x480", 640, 480, decoder_id::decode_smal_v9, true},
        {"RED", red_one_file(), "RED", "ONE", 0, 0, decoder_id::decode_none, false},
        {"Fuji RAF",
         fuji_raf_file("FUJIFILM", "FinePix S5Pro", {{0x100, {1444, 4352}}, {0x121, {1424, 4256}}, {0x130, {0x8000}}},
                       4096),
         "FUJIFILM", "S5Pro", 4352, 1444, decoder_id::decode_unpacked, true},
    };
}

TEST(ContainerIdentification, EveryContainerNamesItsCameraFrameAndDecoder) {
    for (const identified& c : cases()) {
        auto e = engine_over_bytes(c.file, 0);
        e->identify_file();
        EXPECT_STREQ(e->make, c.make) << c.name;
        EXPECT_STREQ(e->model, c.model) << c.name;
        EXPECT_EQ(e->raw_width, c.raw_width) << c.name;
        EXPECT_EQ(e->raw_height, c.raw_height) << c.name;
        // Frame and decoder are checked whatever the build contains; only the image count below
        // depends on it.
        EXPECT_EQ(e->raw_decoder, c.decoder) << c.name;
        // Files whose decoder is part of the build are decodable; the others are refused.
        const bool expect_decodable = c.decodable && c_tolvex_core::decoder_routine_of(c.decoder);
        EXPECT_EQ(e->raw_image_count != 0, expect_decodable) << c.name;
    }
}

TEST(ContainerIdentification, AFujiSecondExposureCountsAsASecondSample) {
    // The same file without a second exposure gives the baseline, so the test pins the increase by
    // one and not an absolute count.
    auto single = engine_over_bytes(fuji_raf_file("FUJIFILM", "FinePix S5Pro", {{0x100, {1444, 4352}}}, 4096), 0);
    single->identify_file();
    auto twice = engine_over_bytes(fuji_raf_file("FUJIFILM", "FinePix S5Pro", {{0x100, {1444, 4352}}}, 4096, true), 0);
    twice->identify_file();
    EXPECT_EQ(twice->raw_image_count, single->raw_image_count + 1);
}

} // namespace
} // namespace tolvex
