// The CRW decoder against frames coded by our own encoder: every table set, blocks that run across
// row ends, the low-bit area and its 2672-column lift, the low-bit probe, and damaged streams.
#include <gtest/gtest.h>

#include <random>

#include "tests/engine/decoder_buffers.h"
#include "tests/support/crw_encoder.h"

namespace tolvex {
namespace {

using test::crw_encoding;

// Bands of four kinds: full-range noise (every difference size), sparse spikes (long zero runs),
// a flat level (blocks of nothing but an end code) and a gentle ramp.
std::vector<uint16_t> varied_frame(int width, int height, int bits, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint16_t> samples(static_cast<size_t>(width) * height);
    int top = (1 << bits) - 1;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            uint16_t& s = samples[static_cast<size_t>(row) * width + col];
            switch (row / 8 % 4) {
            case 0:
                s = static_cast<uint16_t>(random() & top);
                break;
            case 1:
                s = static_cast<uint16_t>(col % 37 == 5 ? random() & top : top / 3);
                break;
            case 2:
                s = static_cast<uint16_t>(top / 2 + 3);
                break;
            default:
                s = static_cast<uint16_t>((col * 3 + row) & top);
                break;
            }
        }
    return samples;
}

std::vector<uint8_t> crw_file(const std::vector<uint16_t>& samples, int width, int height, const crw_encoding& how) {
    std::vector<uint8_t> file(test::crw_raw_data_offset, 0);
    std::vector<uint8_t> data = test::encode_crw_raw_data(samples, width, height, how);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

std::unique_ptr<c_tolvex_core> crw_decoder(std::vector<uint8_t> file, int width, int height, int32_t compression) {
    auto e = test::decoder_engine(std::move(file), width, height);
    e->compression = compression;
    e->white_level = 4095;
    return e;
}

// What the decoder leaves in the frame: a band's samples past its last whole block are never coded.
uint16_t expected_sample(const std::vector<uint16_t>& samples, int width, int height, int row, int col) {
    int band = row / 8 * 8;
    int rows = height - band < 8 ? height - band : 8;
    int covered = rows * width / 64 * 64;
    return (row - band) * width + col < covered ? samples[static_cast<size_t>(row) * width + col] : 0;
}

void expect_frame(const c_tolvex_core& e, const std::vector<uint16_t>& samples, int width, int height,
                  const char* what) {
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            ASSERT_EQ(e.raw_image[static_cast<size_t>(row) * width + col],
                      expected_sample(samples, width, height, row, col))
                << what << ": row " << row << " col " << col;
}

TEST(DecodeCanonCrw, DecodesEveryTableSetAndTreatsLargerNumbersAsTheLast) {
    struct set_case {
        int32_t compression;
        int encoded_with;
    };
    const set_case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {7, 2}, {INT32_MIN, 2}};
    for (const set_case& k : cases) {
        std::vector<uint16_t> samples = varied_frame(256, 36, 10, 7u + static_cast<uint32_t>(k.encoded_with));
        auto e = crw_decoder(crw_file(samples, 256, 36, {k.encoded_with, false}), 256, 36, k.compression);
        e->decode_canon_crw();
        SCOPED_TRACE(k.compression);
        EXPECT_EQ(e->data_error, 0);
        EXPECT_EQ(e->white_level, 0x3FFu);
        EXPECT_EQ(e->jpeg_stuffing, 1);
        expect_frame(*e, samples, 256, 36, "table set");
    }
}

TEST(DecodeCanonCrw, RestartsThePredictorAtEveryStoredRowEvenInsideABlock) {
    // 96 columns: the second row starts at sample 32 of a block. 100 columns: a band is 12 whole
    // blocks and 32 uncoded samples, so the count of decoded samples and the row starts drift apart.
    for (int width : {96, 100, 64, 8}) {
        std::vector<uint16_t> samples = varied_frame(width, 44, 10, 99);
        auto e = crw_decoder(crw_file(samples, width, 44, {1, false}), width, 44, 1);
        e->decode_canon_crw();
        EXPECT_EQ(e->data_error, 0) << width;
        expect_frame(*e, samples, width, 44, "width");
    }
}

TEST(DecodeCanonCrw, AFirstCodeOfZeroDoesNotEndTheBlock) {
    // Every block but the first of a row starts on the level of the block before: its first code is
    // symbol 0, and a second code (the odd samples' step, or the end) still follows.
    const int width = 512, height = 16;
    std::vector<uint16_t> samples(width * height);
    for (int i = 0; i < width * height; ++i)
        samples[i] = static_cast<uint16_t>(i % 2 ? 600 + i / 64 % 3 : 512);
    // Noise in the last rows puts an unstuffed-looking byte pattern out of question for the probe:
    // the coded data must show at least one stuffed 0xFF.
    std::mt19937 random(5);
    for (int i = width * 12; i < width * height; ++i)
        samples[i] = static_cast<uint16_t>(random() & 0x3FF);
    auto e = crw_decoder(crw_file(samples, width, height, {0, false}), width, height, 0);
    e->decode_canon_crw();
    EXPECT_EQ(e->data_error, 0);
    expect_frame(*e, samples, width, height, "zero first code");
}

TEST(DecodeCanonCrw, AddsTheLowBitsAndLiftsSmallSamplesOnlyAt2672Columns) {
    for (int width : {2672, 2608}) {
        const int height = 28; // the last band is four rows short
        std::vector<uint16_t> samples = varied_frame(width, height, 12, 3);
        auto e = crw_decoder(crw_file(samples, width, height, {2, true}), width, height, 2);
        e->decode_canon_crw();
        EXPECT_EQ(e->data_error, 0) << width;
        EXPECT_EQ(e->white_level, 4095u) << width;
        int lifted = 0;
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                int expected = samples[static_cast<size_t>(row) * width + col];
                if (width == 2672 && expected < 512) {
                    expected += 2;
                    ++lifted;
                }
                ASSERT_EQ(e->raw_image[static_cast<size_t>(row) * width + col], expected)
                    << width << ": row " << row << " col " << col;
            }
        EXPECT_EQ(lifted > 0, width == 2672);
    }
}

TEST(DetectCrwLowBits, AnUnstuffedByteAfter540MeansALowBitArea) {
    struct probe_case {
        const char* what;
        std::vector<std::pair<int, uint8_t>> bytes;
        size_t file_size;
        int expected;
    };
    const probe_case cases[] = {
        {"no 0xFF at all", {}, 20000, 1},
        {"only stuffed pairs", {{540, 0xFF}, {541, 0}, {9000, 0xFF}, {9001, 0}}, 20000, 0},
        {"a stuffed pair, then a bare 0xFF", {{600, 0xFF}, {601, 0}, {700, 0xFF}, {701, 0x12}}, 20000, 1},
        {"a bare 0xFF before 540 is not looked at", {{538, 0xFF}, {539, 0x12}, {600, 0xFF}, {601, 0}}, 20000, 0},
        {"the last pair looked at", {{600, 0xFF}, {601, 0}, {16382, 0xFF}, {16383, 1}}, 20000, 1},
        {"a pair beyond the scan", {{600, 0xFF}, {601, 0}, {16383, 0xFF}, {16384, 1}}, 20000, 0},
        {"a short file reads zeros past its end", {{599, 0xFF}}, 600, 0},
    };
    for (const probe_case& k : cases) {
        std::vector<uint8_t> file(k.file_size, 0x11);
        for (auto [at, value] : k.bytes)
            file[static_cast<size_t>(at)] = value;
        auto e = test::engine_over_bytes(file);
        EXPECT_EQ(e->detect_crw_low_bits(), k.expected) << k.what;
    }
}

TEST(DecodeCanonCrw, ADamagedStreamRecordsADataErrorAndKeepsWhatCameBefore) {
    // Wide enough that the marker lies past the bytes the low-bit probe looks at.
    const int width = 2048, height = 32;
    std::vector<uint16_t> samples = varied_frame(width, height, 10, 11);
    std::vector<uint8_t> file = crw_file(samples, width, height, {0, false});
    std::vector<uint8_t> truncated(file.begin(), file.end() - 200);
    std::vector<uint8_t> marked = file;
    marked[file.size() - 200] = 0xFF;
    marked[file.size() - 199] = 0xD9;
    ASSERT_GT(file.size() - 200, 16384u);
    for (const auto& damaged : {truncated, marked}) {
        auto e = crw_decoder(damaged, width, height, 0);
        e->decode_canon_crw();
        EXPECT_EQ(e->data_error, 1);
        for (int i = 0; i < width * 8; ++i)
            ASSERT_EQ(e->raw_image[i], samples[i]) << i;
    }

    // A sample of 1024 or more is kept and recorded.
    std::vector<uint16_t> bright = varied_frame(width, 8, 10, 12);
    bright[0] = 1100;
    auto b = crw_decoder(crw_file(bright, width, 8, {0, false}), width, 8, 0);
    b->decode_canon_crw();
    EXPECT_EQ(b->data_error, 1);
    expect_frame(*b, bright, width, 8, "bright");
}

TEST(LoadCrwTables, BuildsBothTablesOfTheChosenSet) {
    c_tolvex_core e;
    // The set 1 first-code table has two 2-bit codes (symbols 3 and 2), the set 2 one none.
    crw_code_tables one = e.load_crw_tables(1);
    EXPECT_EQ(one.first_code[0], 9);
    EXPECT_EQ(one.first_code[1], 0x0203);
    EXPECT_EQ(one.later_code[0], 16);
    crw_code_tables two = e.load_crw_tables(2);
    EXPECT_EQ(two.first_code[0], 7);
    EXPECT_EQ(two.first_code[1], 0x0306);
    crw_code_tables beyond = e.load_crw_tables(0xFFFFFFFFu);
    for (int i = 0; i < 129; ++i)
        ASSERT_EQ(beyond.first_code[i], two.first_code[i]);
}

} // namespace
} // namespace tolvex
