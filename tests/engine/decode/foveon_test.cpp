// The X3F decoders and the calibration-block lookups on data written by the test encoders: the code
// tree with its prefix and size rules, the row-start word of SD9/SD10 files, the fixed packing, the
// three planes, and parameter and matrix records in their plain, scrambled and compressed forms.
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "engine/core/memory.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"
#include "tests/support/foveon_encoder.h"

namespace tolvex {
namespace {

using test::x3f_pixel;

std::vector<x3f_pixel> smooth_picture(int width, int height, int step) {
    std::vector<x3f_pixel> pixels;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            pixels.push_back({static_cast<int16_t>(100 + step * ((r + c) % 5)),
                              static_cast<int16_t>(200 - step * (c % 3)), static_cast<int16_t>(-50 + step * (r % 4))});
    return pixels;
}

// Differences -512 ... 511, so any picture with small steps is representable.
std::vector<int16_t> all_differences() {
    std::vector<int16_t> d(1024);
    for (int i = 0; i < 1024; ++i)
        d[i] = static_cast<int16_t>(i - 512);
    return d;
}

std::unique_ptr<c_tolvex_core> x3f_engine(std::vector<uint8_t> bytes, int width, int height, const char* model) {
    auto e = test::engine_over_bytes(std::move(bytes), 0x4949);
    e->width = e->raw_width = static_cast<uint16_t>(width);
    e->height = e->raw_height = static_cast<uint16_t>(height);
    std::strcpy(e->model, model);
    e->image.reset(static_cast<working_pixel*>(guarded_calloc(uint64_t(width) * height, sizeof(working_pixel))));
    return e;
}

void expect_picture(const c_tolvex_core& e, const std::vector<x3f_pixel>& pixels) {
    for (size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(static_cast<int16_t>(e.image[i][c]), pixels[i][c]) << "pixel " << i << " channel " << c;
}

TEST(FoveonTree, APrefixCodeIsALeafAndTheLongerCodeIsNeverReached) {
    auto coding = test::x3f_complete_coding(all_differences());
    // Entries 256 ... 511 hold the ten-bit codes under "01"; two of them become "01" and "011".
    coding.codes[256] = {2, 0b01};
    coding.codes[257] = {3, 0b011};
    test::byte_writer w;
    for (auto& [length, bits] : coding.codes)
        w.u32(static_cast<uint32_t>(length) << 27 | bits);
    auto e = test::engine_over_bytes(w.take());
    e->build_foveon_tree(1024, 0);
    const foveon_tree_node* n = e->foveon_tree[0].branch[0]->branch[1];
    EXPECT_EQ(n->branch[0], nullptr);
    EXPECT_EQ(n->leaf, 256);
}

TEST(FoveonTree, AFullTreeOf2047NodesFitsAndLargerOnesStopAtTheEnd) {
    auto coding = test::x3f_complete_coding(all_differences());
    test::byte_writer w;
    for (auto& [length, bits] : coding.codes)
        w.u32(static_cast<uint32_t>(length) << 27 | bits);
    auto e = test::engine_over_bytes(w.take());
    e->build_foveon_tree(1024, 0);
    EXPECT_EQ(e->foveon_tree_next, 2047);

    // One code of one bit: the other half has no codes and would grow to depth 27.
    test::byte_writer sparse;
    sparse.u32(1u << 27 | 0);
    for (int i = 1; i < 1024; ++i)
        sparse.u32(0xFFFFFFFF);
    auto f = test::engine_over_bytes(sparse.take());
    f->build_foveon_tree(1024, 0);
    EXPECT_EQ(f->foveon_tree_next, 2048);
}

TEST(FoveonSd, TreeCodedRowsWithAndWithoutTheRowStartWord) {
    // Width 32 with 10-bit codes for three channels: 960 bits, exactly 30 words per row.
    const int width = 32, height = 4;
    auto pixels = smooth_picture(width, height, 7);
    auto coding = test::x3f_complete_coding(all_differences());
    for (auto [model, skips] : {std::pair{"SD10", true}, std::pair{"SD14", false}}) {
        auto e = x3f_engine(test::x3f_tree_encode(pixels, width, height, coding, skips), width, height, model);
        e->decode_foveon_sd();
        expect_picture(*e, pixels);
        EXPECT_EQ(e->data_error, 0) << model;
    }
}

TEST(FoveonSd, FixedPackingReadsThreeIndicesPerWord) {
    const int width = 5, height = 3;
    auto pixels = smooth_picture(width, height, 11);
    auto e = x3f_engine(test::x3f_fixed_encode(pixels, width, height, all_differences()), width, height, "SD9");
    e->decoder_flags = 1;
    e->decode_foveon_sd();
    expect_picture(*e, pixels);
}

TEST(FoveonDp, ThreePlanesFromTheirAlignedOffsets) {
    const int width = 12, height = 6;
    std::vector<x3f_pixel> pixels;
    std::mt19937 random(5);
    for (int i = 0; i < width * height; ++i)
        pixels.push_back({static_cast<int16_t>(random() % 4000), static_cast<int16_t>(random() % 4000),
                          static_cast<int16_t>(random() % 4000)});
    std::vector<uint8_t> data = test::x3f_planes_encode(pixels, width, height);
    std::vector<uint8_t> file(100, 0);
    file.insert(file.end(), data.begin(), data.end());
    auto e = x3f_engine(file, width, height, "DP2");
    e->raw_data_offset = 100;
    e->seek_file(100);
    e->decode_foveon_dp();
    expect_picture(*e, pixels);
}

TEST(FoveonDp, PlaneOffsetsAreRoundedUpToSixteen) {
    // Lengths 1000 and 2000: planes at 48, 1056 and 3056, each holding a code for a difference of 0.
    test::byte_writer w;
    w.fill(8);
    w.u8(1).u8(0x00).u8(1).u8(0x80); // category 0: code 0; category 1: code 1
    for (int i = 2; i < 13; ++i)     // codes longer than the peek take no entries
        w.u8(9).u8(0);
    w.u16(0);
    w.u32(1000).u32(2000).u32(0);
    std::vector<uint8_t> bytes = w.take();
    bytes.resize(4000, 0);
    bytes[48] = 0xC0;   // plane 0: category 1 and a set bit: +1
    bytes[1056] = 0x80; // plane 1: category 1 and a clear bit: -1
    bytes[3056] = 0x00; // plane 2: category 0
    auto e = x3f_engine(bytes, 1, 1, "DP1");
    e->decode_foveon_dp();
    EXPECT_EQ(e->image[0][0], 513);
    EXPECT_EQ(e->image[0][1], 511);
    EXPECT_EQ(e->image[0][2], 512);
}

std::vector<uint8_t> sample_records() {
    return test::camf_records({{"WhiteBalanceIlluminants", {{"Sunlight", "DaylightMatrix"}, {"Auto", "AutoMatrix"}}},
                               {"IncludeBlocks", {{"ColorDQ", "1"}}}},
                              {{"DaylightMatrix", 6, {3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                               {"SpatialGain", 11, {3, 4, 2}, std::vector<uint32_t>(24, 0x3F800000)}});
}

std::unique_ptr<c_tolvex_core> camf_engine(const std::vector<uint8_t>& block, uint32_t meta_length) {
    std::vector<uint8_t> file(16, 0);
    file.insert(file.end(), block.begin(), block.end());
    auto e = test::engine_over_bytes(file);
    e->meta_offset = 16;
    e->meta_length = meta_length;
    e->meta_buffer.reset(static_cast<uint8_t*>(guarded_malloc(meta_length, 1)));
    return e;
}

void expect_lookups(c_tolvex_core& e) {
    EXPECT_STREQ(e.find_camf_parameter("WhiteBalanceIlluminants", "Sunlight"), "DaylightMatrix");
    EXPECT_STREQ(e.find_camf_parameter("WhiteBalanceIlluminants", "Auto"), "AutoMatrix");
    EXPECT_EQ(e.find_camf_parameter("WhiteBalanceIlluminants", "Flash"), nullptr);
    EXPECT_EQ(e.find_camf_parameter("Nothing", "Auto"), nullptr);
    uint32_t dims[3];
    auto m = e.find_camf_matrix(dims, "DaylightMatrix");
    ASSERT_TRUE(m);
    EXPECT_EQ(dims[0], 3u);
    EXPECT_EQ(dims[1], 3u);
    EXPECT_EQ(dims[2], 1u);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], i + 1); // sixteen-bit elements at two-byte steps
    auto gain = e.find_camf_matrix(dims, "SpatialGain");
    ASSERT_TRUE(gain);
    EXPECT_EQ(dims[0], 2u); // the first listed size is the last dimension
    EXPECT_EQ(dims[2], 3u);
    uint32_t copy[4] = {7, 7, 7, 7};
    EXPECT_EQ(e.copy_camf_matrix(copy, 2, "DaylightMatrix"), 1);
    EXPECT_EQ(copy[1], 2u);
    EXPECT_EQ(copy[2], 7u);
    // Asking for more values than the matrix holds gives zeros for the rest, never stale values.
    uint32_t longer[12];
    std::memset(longer, 0xAB, sizeof longer);
    EXPECT_EQ(e.copy_camf_matrix(longer, 11, "DaylightMatrix"), 1);
    EXPECT_EQ(longer[8], 9u);
    EXPECT_EQ(longer[9], 0u);
    EXPECT_EQ(longer[10], 0u);
    EXPECT_EQ(longer[11], 0xABABABABu);
    EXPECT_EQ(e.copy_camf_matrix(copy, 4, "Missing"), 0);
    EXPECT_EQ(e.copy_camf_matrix(copy, 4, nullptr), 0);
    EXPECT_EQ(copy[3], 7u);
}

TEST(Camf, ScrambledAndCompressedBlocksReadLikePlainOnes) {
    std::vector<uint8_t> records = sample_records();
    auto scrambled = camf_engine(test::camf_scrambled_block(records, 1234), static_cast<uint32_t>(records.size()));
    scrambled->read_camf_data();
    EXPECT_EQ(std::memcmp(scrambled->meta_buffer.get(), records.data(), records.size()), 0);
    expect_lookups(*scrambled);

    uint32_t wide, high;
    std::vector<uint8_t> block = test::camf_compressed_block(records, wide, high);
    auto compressed = camf_engine(block, 8);
    compressed->read_camf_data();
    EXPECT_EQ(compressed->meta_length, wide * high * 3 / 2);
    EXPECT_EQ(std::memcmp(compressed->meta_buffer.get(), records.data(), records.size()), 0);
    expect_lookups(*compressed);
}

TEST(Camf, BlocksOfOtherKindsAndDamagedRecordsFindNothing) {
    std::vector<uint8_t> records = sample_records();
    test::byte_writer other;
    other.u32(9).fill(16).raw(records);
    auto e = camf_engine(other.take(), static_cast<uint32_t>(records.size()));
    std::memcpy(e->meta_buffer.get(), records.data(), records.size());
    e->read_camf_data();
    EXPECT_EQ(e->find_camf_parameter("WhiteBalanceIlluminants", "Sunlight"), nullptr);

    // A record of length 0 ends the walk; names pointing outside the block are absent.
    std::vector<uint8_t> broken = records;
    broken[8] = broken[9] = broken[10] = broken[11] = 0;
    auto f = camf_engine({}, static_cast<uint32_t>(broken.size()));
    std::memcpy(f->meta_buffer.get(), broken.data(), broken.size());
    EXPECT_EQ(f->find_camf_parameter("IncludeBlocks", "ColorDQ"), nullptr);
    broken = records;
    broken[12] = 0xFF;
    broken[13] = 0xFF;
    std::memcpy(f->meta_buffer.get(), broken.data(), broken.size());
    EXPECT_EQ(f->find_camf_parameter("WhiteBalanceIlluminants", "Sunlight"), nullptr);
    EXPECT_STREQ(f->find_camf_parameter("IncludeBlocks", "ColorDQ"), "1");
}

} // namespace
} // namespace tolvex
