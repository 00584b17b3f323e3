// Sony sample decoding: SRF files with both keys and the stream running across rows, the ARW chain's
// column order and range test, ARW2 blocks with their shift choice and the imax = imin case.
#include <gtest/gtest.h>

#include "tests/engine/decode/raw_frame.h"
#include "tests/support/bit_writer.h"
#include "tests/support/sample_frames.h"
#include "tests/support/sony_encoder.h"

namespace tolvex {
namespace {

using test::frame_geometry;

constexpr uint32_t srf_data = 201000;

TEST(SonySrf, DecryptsRowsWithTheHiddenKey) {
    const int width = 16, height = 6;
    auto samples = test::synthetic_frame(width, height, 14);
    auto file = test::srf_file(samples, width, height, srf_data, 0x1234ABCD, 0xCAFE5678);
    auto e = test::engine_with_frame(file, {width, height}, 0x4949);
    e->raw_data_offset = srf_data;
    e->decode_sony_srf();
    EXPECT_EQ(test::stored_frame(*e), samples);
    EXPECT_EQ(e->data_error, 0);
    EXPECT_EQ(e->white_level, 0x3FF0u);
    EXPECT_EQ(e->byte_order, 0x4D4D);

    samples[20] = 0x4000;
    auto high = test::engine_with_frame(test::srf_file(samples, width, height, srf_data, 1, 2), {width, height});
    high->raw_data_offset = srf_data;
    high->decode_sony_srf();
    EXPECT_EQ(high->raw_image[20], 0x4000);
    EXPECT_EQ(high->data_error, 1);
}

// The file ends after row 1: rows 2 and 3 read nothing, yet each still takes its width / 2 words of
// the stream, so row 3 holds the stream words that follow row 2's.
TEST(SonySrf, AShortRowStillTakesItsStreamWords) {
    const int width = 8, height = 4;
    auto samples = test::synthetic_frame(width, height, 14);
    auto file = test::srf_file(samples, width, height, srf_data, 77, 99);
    file.resize(srf_data + 2 * width * 2);
    auto e = test::engine_with_frame(file, {width, height});
    e->raw_data_offset = srf_data;
    e->decode_sony_srf();
    EXPECT_EQ(e->data_error, 1);
    auto got = test::stored_frame(*e);
    EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + 2 * width, got.begin()));
    test::sony_keystream stream;
    std::vector<uint32_t> words(width / 2 * height, 0);
    stream.apply(words, true, 99);
    for (int i = 0; i < width / 2; ++i) {
        uint32_t w = words[3 * width / 2 + i];
        EXPECT_EQ(got[3 * width + 2 * i], w >> 16) << i;
        EXPECT_EQ(got[3 * width + 2 * i + 1], w & 0xFFFF) << i;
    }
}

std::unique_ptr<c_tolvex_core> arw_engine(std::vector<uint8_t> stream, frame_geometry g) {
    return test::engine_with_frame(std::move(stream), g);
}

TEST(SonyArw, DecodesTheColumnChain) {
    struct {
        frame_geometry g;
    } cases[] = {{{7, 10}}, {{40, 30, 40, 26}}, {{5, 9}}};
    for (auto& c : cases) {
        auto values = test::with_edges(test::synthetic_frame(c.g.raw_width, c.g.raw_height, 12, 4), c.g.raw_width, 12);
        if (c.g.raw_height % 2) // odd heights carry only their even rows
            for (int row = 1; row < c.g.raw_height; row += 2)
                std::fill_n(values.begin() + row * c.g.raw_width, c.g.raw_width, 0);
        auto e = arw_engine(test::arw_encode(values, c.g.raw_width, c.g.raw_height), c.g);
        e->decode_sony_arw();
        auto got = test::stored_frame(*e);
        int stored_rows = c.g.height ? c.g.height : c.g.raw_height;
        std::fill(values.begin() + stored_rows * c.g.raw_width, values.end(), 0);
        EXPECT_EQ(got, values) << c.g.raw_width << " x " << c.g.raw_height;
        EXPECT_EQ(e->data_error, 0);
    }
}

// Eight differences of +1 ("11" then bit 1): the last column first, rows 0, 2, 1, 3.
TEST(SonyArw, VisitsColumnsFromTheRightEvenRowsFirst) {
    test::bit_writer w;
    for (int i = 0; i < 8; ++i)
        w.put(0b111, 3);
    auto e = arw_engine(w.take(), {2, 4});
    e->decode_sony_arw();
    EXPECT_EQ(test::stored_frame(*e), (std::vector<uint16_t>{5, 1, 7, 3, 6, 2, 8, 4}));
    EXPECT_EQ(e->data_error, 0);
}

// A first difference of -1 ("11" then bit 0) takes the sum below zero.
TEST(SonyArw, RecordsASumOutOfRange) {
    test::bit_writer w;
    w.put(0b110, 3);
    w.put(0b011, 3); // then a zero difference
    auto e = arw_engine(w.take(), {1, 2});
    e->decode_sony_arw();
    EXPECT_EQ(test::stored_frame(*e), (std::vector<uint16_t>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(e->data_error, 1);
}

std::unique_ptr<c_tolvex_core> arw2_engine(std::vector<uint8_t> rows, frame_geometry g) {
    auto e = test::engine_with_frame(std::move(rows), g);
    for (int i = 0; i < 0x10000; ++i)
        e->tone_curve[i] = static_cast<uint16_t>(std::min(i * 5, 0xFFFF));
    return e;
}

uint16_t arw2_sample(int pix) {
    return static_cast<uint16_t>(pix * 2 * 5 >> 2);
}

TEST(SonyArw2, DecodesBlocksThroughTheCurve) {
    const int width = 96, height = 5;
    auto values = test::synthetic_frame(width, height, 11, 6);
    std::fill_n(values.begin() + width, 32, 700); // a flat pair of blocks
    auto rows = test::arw2_encode(values, width, height);
    auto e = arw2_engine(rows.bytes, {width, height});
    e->decode_sony_arw2();
    std::vector<uint16_t> expected;
    for (uint16_t pix : rows.decoded)
        expected.push_back(arw2_sample(pix));
    EXPECT_EQ(test::stored_frame(*e), expected);
    EXPECT_EQ(rows.decoded[width + 5], 700);
}

// One block's 128 bits, little-endian: max, min, their places, then the 7-bit offsets that fit from
// bit 30 on.
std::vector<uint8_t> arw2_block(int max, int min, int imax, int imin, const std::vector<int>& offsets) {
    unsigned __int128 bits = static_cast<unsigned __int128>(max | min << 11 | imax << 22 | imin << 26);
    for (size_t k = 0; k < offsets.size() && 30 + 7 * k + 7 <= 128; ++k)
        bits |= static_cast<unsigned __int128>(offsets[k]) << (30 + 7 * k);
    std::vector<uint8_t> bytes;
    for (int k = 0; k < 16; ++k)
        bytes.push_back(static_cast<uint8_t>(bits >> (8 * k)));
    return bytes;
}

// The shift is the smallest for which 0x80 << sh exceeds max - min (256 and 300 need 2), capped at 4; with
// imax = imin that pixel is max and fifteen offsets follow, the last one reaching into the next
// block's first bits (its max, 0x7F in its low 7 bits here).
TEST(SonyArw2, ChoosesTheShiftAndPlacesMaxAndMin) {
    struct {
        const char* name;
        int max, min, imax, imin;
        std::vector<int> pix;
    } cases[] = {
        {"range 300", 1300, 1000, 0, 1, {1300, 1000, 1000 + 4 * 1, 1000 + 4 * 2}},
        {"range 256", 1256, 1000, 0, 1, {1256, 1000, 1000 + 4 * 1, 1000 + 4 * 2}},
        {"range 127", 1127, 1000, 2, 3, {1000 + 1, 1000 + 2, 1127, 1000}},
        {"range 2000, capped", 2047, 47, 1, 0, {47, 2047, 47 + 16 * 1, 47 + 16 * 2}},
        {"imax = imin", 900, 800, 3, 3, {800 + 1, 800 + 2, 800 + 3, 900}},
    };
    for (auto& c : cases) {
        std::vector<int> offsets(15);
        for (int k = 0; k < 15; ++k)
            offsets[k] = k + 1;
        std::vector<uint8_t> row = arw2_block(c.max, c.min, c.imax, c.imin, offsets);
        std::vector<uint8_t> odd = arw2_block(0x7F, 0, 0, 1, {});
        row.insert(row.end(), odd.begin(), odd.end());
        auto e = arw2_engine(row, {32, 1});
        e->decode_sony_arw2();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(e->raw_image[2 * i], arw2_sample(c.pix[i])) << c.name << " pixel " << i;
        if (c.imax == c.imin) {
            EXPECT_EQ(e->raw_image[30], arw2_sample(800 + 0x7F)) << c.name;
        }
    }
}

} // namespace
} // namespace tolvex
