// The maker containers read directly (Fuji directory, Phase One header, X3F directory and strings),
// on files written by the test builders, plus checks against real files when the sample folder exists.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"
#include "tests/support/container_builders.h"

namespace tolvex {
namespace {

using test::byte_writer;
using test::endian;
using test::engine_over_bytes;

// The directory starts at offset 16 with a record count; each record is then a tag, a byte length
// and a payload. Layout 1 folds the size of record 0x121, doubling the height (1000 to 2000) and
// halving the width, while the raw size from record 0x100 stays as stored.
TEST(FujiDirectory, ReadsSizesLayoutAndBalanceThenFoldsTheLayout) {
    byte_writer w(endian::big);
    w.fill(16);
    w.u32(5);
    w.u16(0x100).u16(4).u16(1500).u16(2200);
    // 4284 is a width that gains three columns before it is halved: (4284 + 3) / 2 truncates to
    // 2143, whereas 4284 / 2 would give 2142.
    w.u16(0x121).u16(4).u16(1000).u16(4284);
    // The first byte, 0x80, gives layout 1 and the zero in the second gives diagonal width 1. Six
    // more bytes complete the declared length of 8, so the next record starts where the length
    // says.
    w.u16(0x130).u16(8).u8(0x80).u8(0x00).fill(6);
    w.u16(0x2FF0).u16(8).u16(10).u16(20).u16(30).u16(40);
    // A record of odd length from which nothing is expected: it must leave the values read before
    // it alone.
    w.u16(0x999).u16(3).fill(3);
    auto e = engine_over_bytes(w.take(), 0x4D4D);
    e->read_fuji_directory(16);
    EXPECT_EQ(e->raw_height, 1500);
    EXPECT_EQ(e->raw_width, 2200);
    EXPECT_EQ(e->fuji_layout, 1);
    EXPECT_EQ(e->fuji_diagonal_width, 1);
    EXPECT_EQ(e->height, 2000); // doubled by the layout
    EXPECT_EQ(e->width, 2143);  // 4287 halved
    // The stored 10, 20, 30, 40 come out swapped in pairs: value i lands in multiplier i ^ 1.
    const float expected[4] = {20, 10, 40, 30};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(e->camera_multipliers[c], expected[c]);
}

TEST(FujiDirectory, ReadsTheLittleEndianSizeRecordAndRefusesHugeCounts) {
    byte_writer w(endian::big);
    w.u32(1).u16(0xC000).u16(12);
    // Only the payload of record 0xC000 is little-endian; its tag and length are big-endian like
    // the rest of the directory.
    w.set_order(endian::little);
    // The leading 20000 is not taken as the width; the two values after it are the width and the
    // height.
    w.u32(20000).u32(3000).u32(2000);
    auto e = engine_over_bytes(w.take(), 0x4D4D);
    e->read_fuji_directory(0);
    EXPECT_EQ(e->width, 3000);
    EXPECT_EQ(e->height, 2000);
    // The switch to little-endian has to be undone, or the tag and length of a following record
    // would be read with their bytes swapped.
    EXPECT_EQ(e->byte_order, 0x4D4D);

    // A layout record cut off by the end of the file reads filler bytes: layout 1, no diagonal width.
    byte_writer cut(endian::big);
    cut.u32(2).u16(0x121).u16(4).u16(100).u16(300).u16(0x130).u16(2);
    auto g = engine_over_bytes(cut.take(), 0x4D4D);
    g->read_fuji_directory(0);
    EXPECT_EQ(g->fuji_layout, 1);
    EXPECT_EQ(g->fuji_diagonal_width, 0);
    // The fold still runs after the cut record: 100 * 2 = 200 and 300 / 2 = 150.
    EXPECT_EQ(g->height, 200);
    EXPECT_EQ(g->width, 150);

    // The size record is well formed, so it is the count of 256 that stops the read: raw_height
    // stays 0 instead of becoming 7.
    byte_writer big(endian::big);
    big.u32(256).u16(0x100).u16(4).u16(7).u16(7);
    auto f = engine_over_bytes(big.take(), 0x4D4D);
    f->read_fuji_directory(0);
    EXPECT_EQ(f->raw_height, 0);
}

// A header at base 8 separates positions from plain values. Entries 0x10F, 0x110, 0x21C and 0x223
// are relative to the base, so 1000 becomes 1008; 0x222 is a plain value, so split_column stays
// 2000.
TEST(PhaseOneHeader, ReadsGeometryFormatAndCorrectionLocations) {
    auto e = engine_over_bytes(test::phase_one_header(8, {{0x100, 1},
                                                          {0x108, 4000},
                                                          {0x109, 5488},
                                                          {0x10A, 12},
                                                          {0x10B, 14},
                                                          {0x10C, 3900},
                                                          {0x10D, 5400},
                                                          {0x10E, 4},
                                                          {0x10F, 1000},
                                                          {0x110, 2000},
                                                          {0x112, 77},
                                                          {0x21C, 300},
                                                          {0x21D, 128},
                                                          {0x222, 2000},
                                                          {0x223, 400}}));
    // Wipes the byte order, so the read cannot lean on one set beforehand.
    e->byte_order = 0;
    e->read_phase_one(8);
    // Entry 0x100 holds a code, not the orientation itself: 1 becomes 6.
    EXPECT_EQ(e->orientation, 6);
    EXPECT_EQ(e->raw_width, 4000);
    EXPECT_EQ(e->raw_height, 5488);
    EXPECT_EQ(e->left_margin, 12);
    EXPECT_EQ(e->top_margin, 14);
    EXPECT_EQ(e->width, 3900);
    EXPECT_EQ(e->height, 5400);
    EXPECT_EQ(e->raw_data_offset, 1008u);
    EXPECT_EQ(e->meta_offset, 2008u);
    EXPECT_EQ(e->meta_length, 4u);
    EXPECT_EQ(e->strip_table_offset, 308u);
    EXPECT_EQ(e->phase_one_info.format, 4u);
    // For 0x112 the position of the entry's data word is kept, not its value 77: base 8, 24 header
    // bytes, the ten 16-byte entries before it and 12 bytes into its own entry, 204 in all.
    EXPECT_EQ(e->phase_one_info.key_offset, 8u + 24 + 10 * 16 + 12);
    EXPECT_EQ(e->phase_one_info.black, 128u);
    EXPECT_EQ(e->phase_one_info.split_column, 2000u);
    EXPECT_EQ(e->phase_one_info.black_offset, 408u);
    // Format 4 selects the compressed decoder; format 1 in the next test selects decode_phase_one.
    EXPECT_EQ(e->raw_decoder, decoder_id::decode_phase_one_compressed);
    EXPECT_EQ(e->white_level, 0xFFFFu);
    EXPECT_STREQ(e->make, "Phase One");
    EXPECT_STREQ(e->model, "H 25");
}

TEST(PhaseOneHeader, KeepsAStoredModelNameAndStopsWithoutTheRawMark) {
    std::vector<uint8_t> name(64, 0);
    // Copies the 17 characters without a terminator; the zeros already in the vector end the text.
    // The model is expected to lose everything from " camera" on.
    std::memcpy(name.data(), "P 45+ camera back", 17);
    // The name lives at base + data: the header is 24 bytes and two entries 32, so data = 56.
    auto e = engine_over_bytes(test::phase_one_header(0, {{0x301, 56}, {0x10E, 1}}, name));
    e->read_phase_one(0);
    EXPECT_STREQ(e->model, "P 45+");
    EXPECT_EQ(e->raw_decoder, decoder_id::decode_phase_one);

    // Repeated 0x49 bytes look like the little-endian byte-order mark but hold no raw mark, so the
    // read must end before make is set.
    auto f = engine_over_bytes(std::vector<uint8_t>(64, 0x49));
    f->phase_one_info.black = 5;
    f->read_phase_one(0);
    EXPECT_EQ(f->phase_one_info.black, 0u); // cleared before the mark is checked
    EXPECT_EQ(f->make[0], 0);
}

using test::x3f_file;
using test::x3f_image, test::x3f_image2, test::x3f_camf, test::x3f_properties;

TEST(FoveonHeader, TakesTheLargestImageAndAJpegThumbnail) {
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4};
    auto e = engine_over_bytes(x3f_file({{x3f_image, test::x3f_image_body(2, 100, 80, jpeg)},
                                         {x3f_image2, test::x3f_image_body(30, 2640, 1760, std::vector<uint8_t>(16))},
                                         {x3f_image, test::x3f_image_body(6, 3000, 1000, {})},
                                         {x3f_camf, std::vector<uint8_t>(60)},
                                         {x3f_properties, test::x3f_property_body({{"ISO", "100"},
                                                                                   {"CAMMANUF", "SIGMA"},
                                                                                   {"CAMMODEL", "SIGMA DP2"},
                                                                                   {"WB_DESC", "Auto"},
                                                                                   {"TIME", "1259413520"},
                                                                                   {"EXPTIME", "100000"},
                                                                                   {"APERTURE", "2.8"},
                                                                                   {"FLENGTH", "24.2"}})}},
                                        270));
    // X3F data is little-endian, so starting from the opposite order shows that read_foveon sets
    // its own.
    e->byte_order = 0x4D4D;
    e->read_foveon();
    EXPECT_EQ(e->is_foveon, 1);
    EXPECT_EQ(e->orientation, 270);
    EXPECT_EQ(e->raw_decoder, decoder_id::decode_foveon_dp); // 3000 x 1000 is not taller than 1760
    EXPECT_EQ(e->raw_width, 2640);
    EXPECT_EQ(e->raw_height, 1760);
    // The first section follows the 64-byte file header, and its 4-byte mark and 24 bytes of
    // fields come before the JPEG data, which therefore starts at 92.
    EXPECT_EQ(e->thumbnail_offset, 64u + 28);
    EXPECT_EQ(e->thumbnail_length, 8u);
    EXPECT_EQ(e->thumbnail_extractor, extractor_id::extract_jpeg_thumbnail);
    EXPECT_EQ(e->thumbnail_width, 0); // a JPEG was found, so the second image is no thumbnail
    // The section is a 4-byte mark and the 60-byte body, 64 bytes; taking off the first 28 leaves
    // 36.
    EXPECT_EQ(e->meta_length, 64u - 28);
    EXPECT_STREQ(e->make, "SIGMA");
    EXPECT_STREQ(e->model, "SIGMA DP2");
    EXPECT_STREQ(e->model2, "Auto");
    EXPECT_EQ(e->iso_speed, 100.0f);
    EXPECT_EQ(e->timestamp, 1259413520);
    // EXPTIME counts microseconds: 100000 is 0.1 s.
    EXPECT_FLOAT_EQ(e->shutter, 0.1f);
    EXPECT_FLOAT_EQ(e->aperture, 2.8f);
    EXPECT_FLOAT_EQ(e->focal_length, 24.2f);
}

// With no JPEG in the file, the second image section serves as the thumbnail. Being smaller than
// 2268 x 1512, it does not displace the first image as the raw frame.
TEST(FoveonHeader, SecondImageBecomesTheThumbnailAndFormatFiveSetsTheFlag) {
    auto e = engine_over_bytes(x3f_file(
        {{x3f_image, test::x3f_image_body(5, 2268, 1512, {})}, {x3f_image, test::x3f_image_body(3, 500, 300, {})}}));
    e->read_foveon();
    EXPECT_EQ(e->raw_decoder, decoder_id::decode_foveon_sd);
    EXPECT_EQ(e->decoder_flags, 1u);
    EXPECT_EQ(e->thumbnail_width, 500);
    EXPECT_EQ(e->thumbnail_height, 300);
    uint32_t second = 64 + 28; // the first section is its mark and 24 bytes
    // This offset lies 24 bytes into the section, four fewer than the 28 used for a JPEG
    // thumbnail.
    EXPECT_EQ(e->thumbnail_offset, second + 24);
}

TEST(FoveonHeader, StopsOnAMissingMarkWithoutClaimingTheFile) {
    auto bytes = x3f_file({{x3f_image, test::x3f_image_body(6, 10, 10, {})}});
    bytes[64] = 'X'; // the section's mark
    auto e = engine_over_bytes(bytes);
    e->read_foveon();
    EXPECT_EQ(e->is_foveon, 0);
    EXPECT_EQ(e->raw_width, 0);
}

TEST(FoveonString, KeepsLowBytesAndRespectsTheCapacity) {
    byte_writer w(endian::little);
    // Every unit has 0x41 in its high byte, so a reader keeping the wrong half would return
    // nothing but the letter A.
    for (char c : std::string("ABCDEFGH"))
        w.u16(static_cast<uint16_t>(0x4100 | c));
    w.u16(0);
    auto e = engine_over_bytes(w.take());
    char text[5] = {'x', 'x', 'x', 'x', 'x'};
    // The offset counts bytes, not characters: 2 skips one two-byte unit and starts at B. A
    // capacity of 5 holds four characters and the terminator.
    e->read_foveon_string(2, text, 5);
    EXPECT_STREQ(text, "BCDE");
    // A capacity of 1 has room for the terminator alone.
    e->read_foveon_string(0, text, 1);
    EXPECT_STREQ(text, "");
    // Byte 12 is the seventh unit, G; the zero unit after H ends the text before the capacity
    // does.
    e->read_foveon_string(12, text, 5);
    EXPECT_STREQ(text, "GH");
}

// Returns an empty vector when the file cannot be opened, which the tests below take as the signal
// to skip.
std::vector<uint8_t> sample(const char* name) {
    std::filesystem::path path = std::filesystem::path(TOLVEX_SAMPLES_DIR) / "exiftool" / name;
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int rather than a char, so that a 0xFF byte in the file is not mistaken for EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

TEST(RealFiles, CiffHeapOfACanonCrw) {
    auto bytes = sample("CanonRaw.crw");
    if (bytes.empty())
        GTEST_SKIP() << "no sample files";
    auto e = engine_over_bytes(bytes);
    // The heap begins at byte 26 and runs to the end of the file, hence the length of size - 26.
    e->read_ciff_heap(26, static_cast<uint32_t>(bytes.size() - 26));
    EXPECT_STREQ(e->make, "Canon");
    // The maker prefix is still there because only the heap reader has run; normalise_camera_names
    // is what removes it.
    EXPECT_STREQ(e->model, "Canon EOS DIGITAL REBEL");
    EXPECT_STREQ(e->artist, "Phil Harvey");
    EXPECT_EQ(e->iso_speed, 100.0f);
    EXPECT_NEAR(e->aperture, 3.5125, 1e-3);
    EXPECT_NEAR(e->shutter, 0.016674, 1e-5);
    EXPECT_EQ(e->focal_length, 24.0f);
    // This is 0x80000170, above the signed 32-bit range, so the value has to be kept unsigned.
    EXPECT_EQ(e->unique_id, 2147484016u);
    EXPECT_EQ(e->thumbnail_offset, 48u);
    EXPECT_EQ(e->thumbnail_length, 29u);
}

TEST(RealFiles, FoveonDirectoriesOfTwoCameras) {
    auto sd10 = sample("Sigma.x3f");
    auto dp2 = sample("SigmaDP2.x3f");
    if (sd10.empty() || dp2.empty())
        GTEST_SKIP() << "no sample files";
    auto e = engine_over_bytes(sd10);
    e->read_foveon();
    EXPECT_EQ(e->is_foveon, 1);
    EXPECT_STREQ(e->make, "SIGMA");
    EXPECT_STREQ(e->model, "SIGMA SD10");
    EXPECT_STREQ(e->model2, "Sunlight");
    EXPECT_EQ(e->timestamp, 978309395);
    EXPECT_FLOAT_EQ(e->shutter, 0.02414f);
    EXPECT_FLOAT_EQ(e->aperture, 8.35419f);
    auto f = engine_over_bytes(dp2);
    f->read_foveon();
    EXPECT_STREQ(f->model, "SIGMA DP2");
    EXPECT_FLOAT_EQ(f->focal_length, 24.2f);
}

} // namespace
} // namespace tolvex
