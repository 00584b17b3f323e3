// The three bit readers and the Huffman table builder: stuffing and markers, the dry-buffer rule,
// table layout, the 64-bit reader's word order and the Panasonic block rotation.
#include <gtest/gtest.h>

#include "engine/core/bit_readers.h"
#include "tests/engine/engine_over_bytes.h"

namespace tolvex {
namespace {

using test::engine_over_bytes;

TEST(ReadBitsHuffman, DropsStuffedZerosOnlyWhenStuffingIsOn) {
    auto e = engine_over_bytes({0xFF, 0x00, 0x12});
    e->jpeg_stuffing = 1;
    e->read_bits(-1);
    EXPECT_EQ(e->read_bits(8), 0xFFu);
    EXPECT_EQ(e->read_bits(8), 0x12u);
    EXPECT_EQ(e->data_error, 0);

    auto f = engine_over_bytes({0xFF, 0x00, 0x12});
    f->read_bits(-1);
    EXPECT_EQ(f->read_bits(16), 0xFF00u);
    EXPECT_EQ(f->read_bits(8), 0x12u);
}

TEST(ReadBitsHuffman, AMarkerStopsTheInputUntilTheNextReset) {
    auto e = engine_over_bytes({0xA5, 0xFF, 0xD0, 0x77, 0x88});
    e->jpeg_stuffing = 1;
    e->read_bits(-1);
    EXPECT_EQ(e->read_bits(4), 0xAu);
    EXPECT_EQ(e->read_bits(4), 0x5u);
    EXPECT_EQ(e->data_error, 0);
    EXPECT_EQ(e->tell_file(), 1);
    EXPECT_EQ(e->read_bits(4), 0u); // the marker: zero bits and a data error
    EXPECT_EQ(e->data_error, 1);
    EXPECT_EQ(e->tell_file(), 3); // both marker bytes were read, nothing after them
    EXPECT_EQ(e->read_bits(4), 0u);
    EXPECT_EQ(e->tell_file(), 3);
    e->read_bits(-1);
    EXPECT_EQ(e->read_bits(8), 0x77u);
}

TEST(ReadBitsHuffman, ReturnsBufferedBitsThenZerosAtTheEnd) {
    auto e = engine_over_bytes({0xC3});
    e->read_bits(-1);
    EXPECT_EQ(e->read_bits(6), 0x30u);
    EXPECT_EQ(e->data_error, 0);
    EXPECT_EQ(e->read_bits(4), 0xCu); // two real bits, two missing zeros
    EXPECT_EQ(e->data_error, 1);
    EXPECT_EQ(e->read_bits(4), 0u); // dry: nothing more until a reset
    EXPECT_EQ(e->read_bits(0), 0u);
}

TEST(BuildHuffmanTable, LaysOutCanonicalCodesAndReadsThem) {
    const uint8_t description[] = {0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 7, 9};
    c_tolvex_core e;
    const uint8_t* cursor = description;
    auto table = e.build_huffman_table(cursor, description + sizeof description);
    EXPECT_EQ(cursor, description + sizeof description);
    const uint16_t expected[] = {3, 0x0205, 0x0205, 0x0207, 0x0207, 0x0309, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(table[i], expected[i]) << i;

    // Bits 01 1 00 100: codes 7, then (1 00 = 9 needs "100") ...
    auto r = engine_over_bytes({0x64}); // 0110 0100: 01 -> 7, 100 -> 9, 100 -> 9 (last bit missing)
    r->read_bits(-1);
    EXPECT_EQ(r->read_huffman_code(table.get()), 7u);
    EXPECT_EQ(r->bit_count, 6);
    EXPECT_EQ(r->read_huffman_code(table.get()), 9u);
    EXPECT_EQ(r->bit_count, 3);
}

TEST(BuildHuffmanTable, HandlesEmptyOverfullAndTruncatedDescriptions) {
    c_tolvex_core e;
    const uint8_t empty[16] = {};
    const uint8_t* cursor = empty;
    auto none = e.build_huffman_table(cursor, empty + 16);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);
    auto r = engine_over_bytes({0xFF});
    r->read_bits(-1);
    EXPECT_EQ(r->read_huffman_code(none.get()), 0u);
    EXPECT_EQ(r->tell_file(), 0);

    // Three 1-bit codes: the third has no room left and is dropped, its symbol still consumed.
    const uint8_t overfull[] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0xEE};
    cursor = overfull;
    auto cut = e.build_huffman_table(cursor, overfull + sizeof overfull);
    EXPECT_EQ(cut[1], 0x0101);
    EXPECT_EQ(cut[2], 0x0102);
    EXPECT_EQ(*cursor, 0xEE);

    // A description cut short reads zeros beyond its end and never moves the cursor past it.
    const uint8_t short_one[] = {0, 0, 1};
    cursor = short_one;
    auto truncated = e.build_huffman_table(cursor, short_one + 3);
    EXPECT_EQ(truncated[0], 3);
    EXPECT_EQ(truncated[1], 0x0300);
    EXPECT_EQ(cursor, short_one + 3);
}

TEST(ReadBitsMsb64, TakesEachWordInTheFileByteOrder) {
    auto e = engine_over_bytes({0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB, 0xCC, 0xDD}, 0x4949);
    e->read_bits_msb64(-1, nullptr);
    EXPECT_EQ(e->read_bits_msb64(8, nullptr), 0x12u);
    EXPECT_EQ(e->read_bits_msb64(24, nullptr), 0x345678u);
    EXPECT_EQ(e->read_bits_msb64(32, nullptr), 0xDDCCBBAAu);
    EXPECT_EQ(e->read_bits_msb64(0, nullptr), 0u);
    // An overdrawn count (a damaged table) reads zeros rather than shifting out of range.
    e->wide_bit_count = -40;
    EXPECT_EQ(e->read_bits_msb64(4, nullptr), 0u);
}

TEST(ReadPanasonicBits, ConsumesSixteenByteGroupsFromTheTop) {
    std::vector<uint8_t> block(0x4000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7 + 3);
    auto e = engine_over_bytes(block);
    e->decoder_flags = 0;
    e->read_panasonic_bits(0);
    EXPECT_EQ(e->read_panasonic_bits(8), block[15]);
    EXPECT_EQ(e->read_panasonic_bits(4), block[14] >> 4u);

    // With a split the block is rotated: the first split bytes of the file land at the end.
    auto s = engine_over_bytes(block);
    s->decoder_flags = 0x2008;
    s->read_panasonic_bits(0);
    EXPECT_EQ(s->read_panasonic_bits(8), block[0x4000 - 0x2008 + 15]);

    // A split beyond the block reads one whole block into place.
    auto w = engine_over_bytes(block);
    w->decoder_flags = 0x9000;
    w->read_panasonic_bits(0);
    EXPECT_EQ(w->read_panasonic_bits(8), block[15]);
}

} // namespace
} // namespace tolvex
