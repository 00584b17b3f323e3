// RW2 decoding: frames across several rotated blocks, the step rules (shift 4 keeps only the low bits,
// zero first pixels leave a chain unstarted), rows that do not end on a group boundary, the range test.
#include <gtest/gtest.h>

#include "engine/core/bit_readers.h"
#include "tests/engine/decode/raw_frame.h"
#include "tests/support/bit_writer.h"
#include "tests/support/panasonic_encoder.h"
#include "tests/support/sample_frames.h"

namespace tolvex {
namespace {

std::unique_ptr<c_tolvex_core> panasonic_engine(std::vector<uint8_t> bytes, test::frame_geometry g,
                                                uint32_t split = 0x2008) {
    auto e = test::engine_with_frame(std::move(bytes), g);
    e->decoder_flags = split;
    return e;
}

// 140 x 308 pixels take four blocks; the split rotates each of them.
TEST(Panasonic, DecodesFramesOverRotatedBlocks) {
    for (uint32_t split : {0x2008u, 0u, 0x3FF0u}) {
        auto values = test::synthetic_frame(140, 308, 12, 9);
        auto stream = test::panasonic_encode(values, 140, 308, split);
        ASSERT_EQ(stream.bytes.size(), 4u * 0x4000);
        auto e = panasonic_engine(stream.bytes, {140, 308}, split);
        e->decode_panasonic();
        EXPECT_EQ(test::stored_frame(*e), stream.decoded) << split;
        EXPECT_EQ(e->data_error, 0);
    }
}

// One group written field by field: after a zero first pixel the next pixel of that colour reads a
// full value again; a step with shift 4 keeps only the low 4 bits of the chain, even where subtracting
// 0x800 leaves it positive (0x923 at pixel 3).
TEST(Panasonic, AppliesTheStepRules) {
    test::bit_writer w;
    auto put = [&](uint32_t v, int n) { w.put(v, n); };
    put(0, 8);               // pixel 0: zero, chain 0 unstarted
    put(0x92, 8), put(3, 4); // pixel 1: 0x923
    put(3, 2);               // shift 4 for pixels 2 ... 4
    put(0x45, 8), put(6, 4); // pixel 2: chain 0 starts now, 0x456
    put(0x81, 8);            // pixel 3: (0x923 & 15) + (0x81 << 4)
    put(0x90, 8);            // pixel 4: (0x456 & 15) + (0x90 << 4), though 0x456 - 0x800 < 0 anyway
    put(0, 2);               // shift 0 for pixels 5 ... 7
    put(0x81, 8);            // pixel 5: chain 1 + 1
    put(0x7F, 8);            // pixel 6: chain 0 - 1
    put(0, 8);               // pixel 7: 0 leaves the chain
    put(1, 2);               // shift 1 for pixels 8 ... 10
    put(0x82, 8);            // pixel 8: chain 0 + 4
    put(0x10, 8);            // pixel 9: chain 1 - 0x70 * 2
    put(0x80, 8);            // pixel 10: chain 0 unchanged
    put(2, 2);               // shift 2 for pixels 11 ... 13
    put(0x01, 8);            // pixel 11: chain 1 - 0x200 + 4
    put(0xFF, 8);            // pixel 12: chain 0 + 0x7F * 4
    put(0x80, 8);            // pixel 13
    std::vector<uint8_t> group = w.take();
    ASSERT_EQ(group.size(), 16u);
    std::vector<uint8_t> block(0x4000);
    std::copy(group.rbegin(), group.rend(), block.begin()); // the group is little-endian
    auto e = panasonic_engine(block, {14, 1}, 0);
    e->decode_panasonic();
    const int p3 = 3 + (0x81 << 4), p4 = 6 + (0x90 << 4), p5 = p3 + 1, p6 = p4 - 1, p8 = p6 + 4;
    const int p9 = p5 - 0x70 * 2, p11 = p9 - 0x200 + 4, p12 = p8 + 0x7F * 4;
    EXPECT_EQ(test::stored_frame(*e),
              (std::vector<uint16_t>{0, 0x923, 0x456, p3, p4, p5, p6, p5, p8, p9, p8, p11, p12, p11}));
}

// The decoder read the way the reader is defined, group by group with i = col mod 14 per row.
std::vector<uint16_t> reference_decode(std::vector<uint8_t> bytes, int width, int height, uint32_t split) {
    auto e = panasonic_engine(std::move(bytes), {static_cast<uint16_t>(width), static_cast<uint16_t>(height)}, split);
    std::vector<uint16_t> out;
    e->read_panasonic_bits(0);
    int sh = 0;
    for (int row = 0; row < height; ++row) {
        int pred[2] = {}, nonz[2] = {};
        for (int col = 0; col < width; ++col) {
            int i = col % 14;
            if (i == 0)
                pred[0] = pred[1] = nonz[0] = nonz[1] = 0;
            if (i % 3 == 2)
                sh = 4 >> (3 - e->read_panasonic_bits(2));
            if (nonz[i & 1]) {
                int j = static_cast<int>(e->read_panasonic_bits(8));
                if (j) {
                    pred[i & 1] -= 0x80 << sh;
                    if (pred[i & 1] < 0 || sh == 4)
                        pred[i & 1] &= ~(-1 << sh);
                    pred[i & 1] += j << sh;
                }
            } else if ((nonz[i & 1] = static_cast<int>(e->read_panasonic_bits(8))) || i > 11) {
                pred[i & 1] = nonz[i & 1] << 4 | static_cast<int>(e->read_panasonic_bits(4));
            }
            out.push_back(static_cast<uint16_t>(pred[col & 1]));
        }
    }
    return out;
}

// Rows that do not end on a group boundary shift every later group off the 128-bit grid, where the
// reader's bytes no longer form one number; the decoder must read those exactly as the reader does.
TEST(Panasonic, ReadsGroupsOffTheGridAsTheReaderDoes) {
    auto values = test::synthetic_frame(84, 40, 12, 2);
    auto stream = test::panasonic_encode(values, 84, 40);
    for (int width : {84, 85, 30}) {
        int height = static_cast<int>(values.size()) / width;
        auto e = panasonic_engine(stream.bytes, {static_cast<uint16_t>(width), static_cast<uint16_t>(height)});
        e->decode_panasonic();
        EXPECT_EQ(test::stored_frame(*e), reference_decode(stream.bytes, width, height, 0x2008)) << width;
    }
}

// Column 3 steps from 4095 to 4095 - 128 + 255; it counts only while it is visible.
TEST(Panasonic, RecordsVisibleValuesAbove4098) {
    for (uint16_t width : {4, 3}) {
        test::bit_writer w;
        for (int i = 0; i < 14; ++i) {
            if (i % 3 == 2)
                w.put(0, 2); // shift 0
            if (i % 2 == 0) {
                w.put(0, i > 11 ? 12 : 8); // colour 0 stays zero
            } else if (i == 1) {
                w.put(0xFFF, 12);
            } else {
                w.put(i == 3 ? 0xFF : 0x80, 8);
            }
        }
        std::vector<uint8_t> group = w.take();
        ASSERT_EQ(group.size(), 16u);
        std::vector<uint8_t> block(0x4000);
        std::copy(group.rbegin(), group.rend(), block.begin());
        auto e = panasonic_engine(block, {14, 1, width, 1}, 0);
        e->decode_panasonic();
        EXPECT_EQ(e->raw_image[3], 4222);
        EXPECT_EQ(e->raw_image[13], 4222);
        EXPECT_EQ(e->data_error, width > 3) << width;
    }
}

} // namespace
} // namespace tolvex
