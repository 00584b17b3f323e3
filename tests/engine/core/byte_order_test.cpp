// Multi-byte reads in both orders with filler at the end, every TIFF value type, the colour of a
// photosite and the byte search.
#include <cstring>
#include <gtest/gtest.h>

#include "tests/engine/engine_over_bytes.h"

namespace tolvex {
namespace {

using test::engine_over_bytes;

// Mark 0x4949 puts the first byte low, so 01 02 gives 1 + 2 * 256 = 513; mark 0x4D4D puts it high
// and gives 258, as does an order of 0. A byte the file lacks counts as 0xFF in its own place,
// which is why a lone 0x12 becomes 0xFF12 or 0x12FF.
TEST(ReadU16, CombinesInTheFileOrderAndFillsWithFF) {
    struct row {
        std::vector<uint8_t> bytes;
        uint16_t order;
        uint16_t expected;
    };
    const row rows[] = {
        {{0x01, 0x02}, 0x4949, 513}, {{0x01, 0x02}, 0x4D4D, 258}, {{}, 0x4949, 0xFFFF},
        {{0x12}, 0x4949, 0xFF12},    {{0x12}, 0x4D4D, 0x12FF},    {{0x01, 0x02}, 0, 258},
    };
    for (const row& r : rows) {
        auto e = engine_over_bytes(r.bytes, r.order);
        EXPECT_EQ(e->read_u16(), r.expected);
    }
}

TEST(ReadU32, ReadsBigEndianForAnyUnexpectedOrderMark) {
    auto e = engine_over_bytes({1, 2, 3, 4}, 0);
    EXPECT_EQ(e->read_u32(), 0x01020304u);
    auto f = engine_over_bytes({1, 2, 3, 4}, 0x4949);
    EXPECT_EQ(f->read_u32(), 0x04030201u);
    auto g = engine_over_bytes({1, 2}, 0x4D4D);
    EXPECT_EQ(g->read_u32(), 0x0102FFFFu);
    uint8_t memory[4] = {0x78, 0x56, 0x34, 0x12};
    // The file bytes of f are already consumed; sread_u32 takes its bytes from memory and shares
    // only the order mark with the file reads.
    EXPECT_EQ(f->sread_u32(memory), 0x12345678u);
}

// The type sets both the width and the meaning of the bytes: FF FE is 65534 as type 3 but -2 as
// type 8. Rationals (5 and 10) take eight bytes even when the denominator is 0, where the result
// is 0 and not an infinity. Type 7 on an empty file gives -1 and moves nothing.
TEST(ReadReal, ReadsEveryTypeAndConsumesItsSize) {
    struct row {
        int type;
        std::vector<uint8_t> bytes;
        double expected;
        int64_t consumed;
    };
    const row rows[] = {
        {3, {0xFF, 0xFE}, 65534.0, 2},
        {4, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0, 4},
        {9, {0xFF, 0xFF, 0xFF, 0xFF}, -1.0, 4},
        {8, {0xFF, 0xFE}, -2.0, 2},
        {5, {0, 0, 0, 1, 0, 0, 0, 0}, 0.0, 8},
        {5, {0, 0, 0, 3, 0, 0, 0, 2}, 1.5, 8},
        {10, {0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 2}, -1.5, 8},
        {11, {0x3F, 0xC0, 0, 0}, 1.5, 4},
        {12, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, 1.0, 8},
        {2, {0x41, 0x42}, 65.0, 1},
        {7, {}, -1.0, 0},
        {200, {0x07}, 7.0, 1},
    };
    for (const row& r : rows) {
        auto e = engine_over_bytes(r.bytes, 0x4D4D);
        EXPECT_EQ(e->read_real(r.type), r.expected) << "type " << r.type;
        EXPECT_EQ(e->tell_file(), r.consumed) << "type " << r.type;
    }
    auto little = engine_over_bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 0x4949);
    EXPECT_EQ(little->read_real(12), 1.0);
    auto truncated = engine_over_bytes({0x3F, 0xF0}, 0x4D4D);
    // The six missing bytes arrive as 0xFF: 0x3FF0FFFFFFFFFFFF.
    uint64_t bits = 0x3FF0FFFFFFFFFFFFull;
    double expected;
    // Copying the bits builds the exact double, so the comparison needs no tolerance.
    std::memcpy(&expected, &bits, 8);
    EXPECT_EQ(truncated->read_real(12), expected);
}

TEST(ReadU16Array, SignalsAShortReadAndSwapsTheWholeBuffer) {
    auto e = engine_over_bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 0x4D4D);
    uint16_t buffer[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    e->read_u16_array(buffer, 4);
    EXPECT_EQ(e->data_error, 1);
    EXPECT_EQ(buffer[0], 0x0102);
    EXPECT_EQ(buffer[2], 0x0506);
    EXPECT_EQ(buffer[3], 0x4444); // byte-symmetric, so swapped or not it reads the same

    auto f = engine_over_bytes({0x01, 0x02, 0x03, 0x04}, 0x4D4D);
    // 0x1234 changes when its bytes are swapped, so it shows that the swap covers the requested
    // count and not just the items that arrived.
    uint16_t tail[3] = {0, 0, 0x1234};
    f->read_u16_array(tail, 3);
    EXPECT_EQ(tail[2], 0x3412); // the unread item is swapped too

    auto g = engine_over_bytes({0x01, 0x02}, 0x4949);
    uint16_t one = 0;
    g->read_u16_array(&one, 1);
    EXPECT_EQ(one, 0x0201);
    EXPECT_EQ(g->data_error, 0);
}

TEST(CfaColor, ReadsAllThreeDescriptorForms) {
    c_tolvex_core e;
    // Each site takes two bits, lowest pair first: 0x94 is 10 01 01 00, so row 0 holds 0 1 and row
    // 1 holds 1 2.
    e.cfa_pattern = 0x94949494;
    EXPECT_EQ(e.cfa_color(0, 0), 0);
    EXPECT_EQ(e.cfa_color(0, 1), 1);
    EXPECT_EQ(e.cfa_color(1, 0), 1);
    EXPECT_EQ(e.cfa_color(1, 1), 2);
    EXPECT_EQ(e.cfa_color(9, 3), e.cfa_color(1, 1));

    e.cfa_pattern = 0;
    EXPECT_EQ(e.cfa_color(5, 7), 0);

    e.cfa_pattern = 2;
    // This form accepts coordinates left of and above the frame.
    EXPECT_EQ(e.cfa_color(-1, -1), 1);
    EXPECT_EQ(e.cfa_color(-6, 2), 0);
    EXPECT_EQ(e.cfa_color(5, 0), 0);
    EXPECT_EQ(e.cfa_color(2, 4), 2);

    e.cfa_pattern = 1;
    EXPECT_EQ(e.cfa_color(0, 0), 2);
    EXPECT_EQ(e.cfa_color(15, 15), 3);
    // The margins are added before the table lookup, so the same (0, 0) that gave 2 above now
    // gives 0.
    e.top_margin = 1;
    e.left_margin = 2;
    EXPECT_EQ(e.cfa_color(0, 0), 0); // row 1, column 2 of the table
}

TEST(FindBytes, FindsTheFirstOccurrenceOrNothing) {
    std::vector<uint8_t> header(32, 0);
    header[4] = header[5] = header[6] = header[7] = 'M';
    const uint8_t needle[] = {'M', 'M', 'M', 'M'};
    EXPECT_EQ(c_tolvex_core::find_bytes(header.data(), 32, needle, 4), 4);
    // An empty needle matches at once, at offset 0; a needle longer than the data gives -1.
    EXPECT_EQ(c_tolvex_core::find_bytes(header.data(), 32, needle, 0), 0);
    EXPECT_EQ(c_tolvex_core::find_bytes(header.data(), 3, needle, 4), -1);
    const uint8_t absent[] = {'X'};
    EXPECT_EQ(c_tolvex_core::find_bytes(header.data(), 32, absent, 1), -1);
}

} // namespace
} // namespace tolvex
