// Compressed NEF decoding: table choice by version and depth, the three curve kinds and the flat-top
// range, the split row with its lossy table, seeds carried across rows, and damaged streams.
#include <gtest/gtest.h>

#include "tests/engine/decode/raw_frame.h"
#include "tests/support/bit_writer.h"
#include "tests/support/nikon_encoder.h"
#include "tests/support/sample_frames.h"

namespace tolvex {
namespace {

using test::endian;
using test::nikon_meta;

constexpr uint16_t seeds[2][2] = {{2048, 2000}, {1900, 1800}};

// Maker data at offset 0, samples right after it, as identification would leave the engine.
std::unique_ptr<c_tolvex_core> nikon_engine(const nikon_meta& meta, const std::vector<uint8_t>& stream, int width,
                                            int height, int bits, endian order = endian::little) {
    std::vector<uint8_t> file = test::nikon_meta_block(meta, order);
    uint32_t data_offset = static_cast<uint32_t>(file.size());
    file.insert(file.end(), stream.begin(), stream.end());
    auto e = test::engine_with_frame(std::move(file), {static_cast<uint16_t>(width), static_cast<uint16_t>(height)},
                                     order == endian::little ? 0x4949 : 0x4D4D);
    e->meta_offset = 0;
    e->raw_data_offset = data_offset;
    e->bits_per_sample = bits;
    return e;
}

nikon_meta meta_with(uint8_t v0, uint8_t v1) {
    nikon_meta meta;
    meta.version[0] = v0;
    meta.version[1] = v1;
    for (int i = 0; i < 4; ++i)
        meta.seeds[i / 2][i % 2] = seeds[i / 2][i % 2];
    return meta;
}

// Version 0x46 is lossless with the identity curve; 0x49 and a second byte 0x58 move the seeds 2110
// bytes further. Each case's stream is coded with the table the decoder must pick.
TEST(NikonCompressed, PicksTheTableByVersionAndDepth) {
    struct {
        uint8_t v0, v1;
        int bits, table;
    } cases[] = {
        {0x46, 0x30, 12, 2}, {0x46, 0x30, 14, 5}, {0x44, 0x10, 12, 0}, {0x49, 0x10, 14, 3}, {0x44, 0x58, 12, 0},
    };
    for (auto& c : cases) {
        const int width = 64, height = 40;
        auto values = test::with_edges(test::synthetic_frame(width, height, c.bits, c.table + 1u), width, c.bits);
        auto stream = test::nikon_encode(values, width, height, seeds, c.table);
        nikon_meta meta = meta_with(c.v0, c.v1);
        if (c.v0 != 0x46)
            for (int i = 0; i < (1 << c.bits); ++i)
                meta.curve.push_back(static_cast<uint16_t>(i * 3));
        auto e = nikon_engine(meta, stream.bytes, width, height, c.bits, c.v0 == 0x49 ? endian::big : endian::little);
        e->decode_nikon_compressed();
        std::vector<uint16_t> expected = stream.decoded;
        if (c.v0 != 0x46)
            for (uint16_t& v : expected)
                v = static_cast<uint16_t>(v * 3);
        EXPECT_EQ(stream.decoded, values) << "lossless table " << c.table;
        EXPECT_EQ(test::stored_frame(*e), expected) << "table " << c.table;
        EXPECT_EQ(e->data_error, 0) << "table " << c.table;
    }
}

// The range check uses 2^bits for the identity curve and the distinct levels of a loaded one; from
// the split row on it allows 32 more levels but counts 16 of them from below.
TEST(NikonCompressed, RecordsSamplesBeyondTheCurveRange) {
    enum kind { identity, flat_top, split };
    struct {
        const char* name;
        kind curve;
        uint16_t last_value;
        int error;
    } cases[] = {
        {"identity, top level", identity, 4095, 0}, {"identity, beyond", identity, 4096, 1},
        {"flat top, below", flat_top, 900, 0},      {"flat top, reaches max", flat_top, 901, 1},
        {"after split, below", split, 4111, 0},     {"after split, reaches max", split, 4112, 1},
    };
    for (auto& c : cases) {
        const int width = 8, height = 2;
        std::vector<uint16_t> values(width * height, 500);
        values.back() = c.last_value;
        nikon_meta meta = meta_with(0x46, 0x30);
        std::vector<uint16_t> curve(1000);
        for (int i = 0; i < 1000; ++i)
            curve[i] = static_cast<uint16_t>(std::min(i, 900) * 3); // entries 900 ... 999 are equal
        if (c.curve == flat_top) {
            meta = meta_with(0x44, 0x10);
            meta.curve = curve;
        } else if (c.curve == split) {
            meta = meta_with(0x44, 0x20);
            for (int k = 0; k <= 256; ++k)
                meta.curve.push_back(static_cast<uint16_t>(k * 16));
            meta.split_row = 1;
        }
        auto stream = test::nikon_encode(values, width, height, seeds, c.curve == identity ? 2 : 0, meta.split_row);
        auto e = nikon_engine(meta, stream.bytes, width, height, 12);
        e->decode_nikon_compressed();
        EXPECT_EQ(e->data_error, c.error) << c.name;
        EXPECT_EQ(e->raw_image[width * height - 1], c.curve == flat_top ? curve[c.last_value] : c.last_value) << c.name;
    }
}

// 683 points over 12 bits lie 6 entries apart; everything between is interpolated, and the split row
// at offset 562 falls inside the points (point 275, here beyond the frame).
TEST(NikonCompressed, InterpolatesASampledCurve) {
    nikon_meta meta = meta_with(0x44, 0x20);
    for (int k = 0; k < 683; ++k)
        meta.curve.push_back(static_cast<uint16_t>(12 * k));
    const int width = 16, height = 4;
    auto values = test::synthetic_frame(width, height, 12);
    auto stream = test::nikon_encode(values, width, height, seeds, 0);
    auto e = nikon_engine(meta, stream.bytes, width, height, 12);
    e->decode_nikon_compressed();
    for (int i = 0; i <= 4092; ++i)
        ASSERT_EQ(e->tone_curve[i], 2 * i) << i;
    // The last entries lean on entry 4098, which kept its identity value.
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(e->tone_curve[4092 + k], (8184 * (6 - k) + 4098 * k) / 6);
    EXPECT_EQ(e->tone_curve[5000], 5000);
    for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(e->raw_image[i], e->tone_curve[values[i]]) << i;
    EXPECT_EQ(e->data_error, 0);
}

// From the split row on, the lossy successor table applies and the range grows by 32 with a floor of 16.
TEST(NikonCompressed, SwitchesTablesAtTheSplitRow) {
    struct {
        int bits, table;
        uint16_t split;
    } cases[] = {{12, 0, 3}, {14, 3, 5}, {12, 0, 0}};
    for (auto& c : cases) {
        nikon_meta meta = meta_with(0x44, 0x20);
        for (int k = 0; k <= 256; ++k) // step 16 (12-bit) or 64 (14-bit), the identity
            meta.curve.push_back(static_cast<uint16_t>(k << (c.bits - 8)));
        meta.split_row = c.split;
        const int width = 48, height = 12;
        auto values = test::synthetic_frame(width, height, c.bits, 7);
        auto stream = test::nikon_encode(values, width, height, seeds, c.table, c.split);
        auto e = nikon_engine(meta, stream.bytes, width, height, c.bits);
        e->decode_nikon_compressed();
        EXPECT_EQ(test::stored_frame(*e), stream.decoded) << "split " << c.split;
        EXPECT_EQ(e->data_error, 0);
        if (c.split) {
            EXPECT_NE(stream.decoded, values) << "the lossy table must have been used";
        }
    }
}

// Table 1's symbol 0x39 sends a 9-bit difference as its top 6 bits x; the decoder makes it 8x + 4,
// minus 512 when the top bit is clear.
TEST(NikonCompressed, FillsDroppedBitsWithHalfTheirRange) {
    nikon_meta meta = meta_with(0x44, 0x20);
    for (int k = 0; k <= 256; ++k)
        meta.curve.push_back(static_cast<uint16_t>(k * 16));
    meta.split_row = 1;
    test::huffman_code table0 =
        test::canonical_code(std::vector<uint8_t>{0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0}.data(),
                             {0x05, 0x04, 0x03, 0x06, 0x02, 0x07, 0x01, 0x00, 0x08, 0x09, 0x0B, 0x0A, 0x0C, 0x00});
    test::huffman_code table1 =
        test::canonical_code(std::vector<uint8_t>{0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0}.data(),
                             {0x39, 0x5A, 0x38, 0x27, 0x16, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x0B, 0x0C, 0x0C});
    test::bit_writer w;
    w.put(table0.code[0], table0.length[0]); // row 0: two zero differences
    w.put(table0.code[0], table0.length[0]);
    w.put(table1.code[0x39], table1.length[0x39]); // row 1, column 0: x = 37, top bit set
    w.put(37, 6);
    w.put(table1.code[0x39], table1.length[0x39]); // column 1: x = 26, top bit clear
    w.put(26, 6);
    auto e = nikon_engine(meta, w.take(), 2, 2, 12);
    e->decode_nikon_compressed();
    EXPECT_EQ(e->raw_image[2], seeds[1][0] + 8 * 37 + 4);
    EXPECT_EQ(e->raw_image[3], seeds[1][1] + 8 * 26 + 4 - 512);
}

// A stream that ends early records a data error; the dry reader then adds nothing, so the rest of
// the frame repeats the last value of each chain.
TEST(NikonCompressed, KeepsGoingAfterTheStreamEnds) {
    const int width = 32, height = 32;
    auto values = test::synthetic_frame(width, height, 12);
    auto stream = test::nikon_encode(values, width, height, seeds, 2);
    stream.bytes.resize(stream.bytes.size() / 2);
    auto e = nikon_engine(meta_with(0x46, 0x30), stream.bytes, width, height, 12);
    e->decode_nikon_compressed();
    EXPECT_EQ(e->data_error, 1);
    auto got = test::stored_frame(*e);
    EXPECT_EQ(got[0], values[0]);
    EXPECT_EQ(got[width * height - 1], got[width * height - 3]);
    EXPECT_EQ(got[width * height - 2], got[width * height - 4]);
}

} // namespace
} // namespace tolvex
