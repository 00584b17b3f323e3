// The probes that tell cameras apart by bytes at fixed offsets, on files made in the tests:
// each probe's two outcomes, and what it sees when the file is too short for its offsets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "tests/engine/engine_over_bytes.h"
#include "tests/support/bit_writer.h"
#include "tests/support/byte_writer.h"

namespace tolvex {
namespace {

using test::engine_over_bytes;

std::vector<uint8_t> bytes_of(size_t size, uint8_t value = 0) {
    return std::vector<uint8_t>(size, value);
}

TEST(ModelProbes, CanonS2IsLooksForBrightBytesOnItsGridOnly) {
    auto dark = bytes_of(340000);
    EXPECT_EQ(engine_over_bytes(dark)->is_canon_s2is(), 0);

    auto on_grid = dark;
    on_grid[3284 + 40 * 3340] = 16;
    EXPECT_EQ(engine_over_bytes(on_grid)->is_canon_s2is(), 1);

    auto off_grid = dark;
    off_grid[3285] = 255;
    EXPECT_EQ(engine_over_bytes(off_grid)->is_canon_s2is(), 0);

    // The last grid point is 3284 + 100 x 3340 = 337284, which is no longer looked at.
    auto past_last = dark;
    past_last[337284] = 255;
    EXPECT_EQ(engine_over_bytes(past_last)->is_canon_s2is(), 0);

    // Past the end a single-byte read gives -1, which is not bright.
    EXPECT_EQ(engine_over_bytes(bytes_of(1000))->is_canon_s2is(), 0);
}

TEST(ModelProbes, NikonE995CountsFourByteValuesInTheLastTwoThousandBytes) {
    struct probe_case {
        int count_of_aa;
        size_t lead;
        int expected;
    } cases[] = {{200, 0, 1}, {199, 0, 0}, {200, 5000, 1}};
    for (const probe_case& c : cases) {
        auto bytes = bytes_of(c.lead, 0x55);
        std::vector<uint8_t> tail;
        for (uint8_t value : {uint8_t(0x00), uint8_t(0x55), uint8_t(0xFF)})
            tail.insert(tail.end(), 200, value);
        tail.insert(tail.end(), c.count_of_aa, 0xAA);
        tail.resize(2000, 0x12);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        EXPECT_EQ(engine_over_bytes(bytes)->is_nikon_e995(), c.expected) << c.count_of_aa << " " << c.lead;
    }
    EXPECT_EQ(engine_over_bytes(bytes_of(100, 0x55))->is_nikon_e995(), 0);
}

TEST(ModelProbes, NikonE2100NeedsEveryTwelveByteGroupToCarryItsBits) {
    // Bits 4-5 of bytes 2, 4, 7, 9 and bits 0-1 of bytes 1, 6, 8, 11 set in every group.
    std::vector<uint8_t> group(12, 0);
    for (int i : {2, 4, 7, 9})
        group[i] = 0x30;
    for (int i : {1, 6, 8, 11})
        group[i] = 0x03;
    std::vector<uint8_t> bytes;
    for (int g = 0; g < 1024; ++g)
        bytes.insert(bytes.end(), group.begin(), group.end());
    EXPECT_EQ(engine_over_bytes(bytes)->is_nikon_e2100(), 1);

    auto broken = bytes;
    broken[1000 * 12 + 7] = 0x20;
    EXPECT_EQ(engine_over_bytes(broken)->is_nikon_e2100(), 0);

    // Groups past the end are all filler bytes 0xFF, which carry every bit.
    bytes.resize(100 * 12);
    EXPECT_EQ(engine_over_bytes(bytes)->is_nikon_e2100(), 1);
}

TEST(ModelProbes, MinoltaZ2NeedsMoreThanTwentyNonZeroTailBytes) {
    for (int non_zero : {20, 21}) {
        auto bytes = bytes_of(8000, 0x77);
        std::memset(bytes.data() + 8000 - 424, 0, 424);
        std::memset(bytes.data() + 8000 - 424, 1, non_zero);
        EXPECT_EQ(engine_over_bytes(bytes)->is_minolta_z2(), non_zero > 20);
    }
}

TEST(ModelProbes, The3700FamilyIsNamedByTwoBitsOfTwoHeaderBytes) {
    struct family_case {
        uint8_t byte8, byte20;
        const char* make;
        const char* model;
    } cases[] = {
        {0x00, 0x00, "PENTAX", "Optio 33WR"}, {0xFC, 0x03, "NIKON", "E3200"},         {0x03, 0xFE, "NIKON", "E3700"},
        {0x07, 0x0B, "OLYMPUS", "C740UZ"},    {0x01, 0x00, "NIKON", "E3700 as read"},
    };
    for (const family_case& c : cases) {
        auto bytes = bytes_of(4000, 0);
        bytes[3072 + 8] = c.byte8;
        bytes[3072 + 20] = c.byte20;
        auto e = engine_over_bytes(bytes);
        std::strcpy(e->make, "NIKON");
        std::strcpy(e->model, "E3700 as read");
        e->identify_3700_family();
        EXPECT_STREQ(e->make, c.make);
        EXPECT_STREQ(e->model, c.model);
    }
}

TEST(ModelProbes, ByteOrderIsTheOneInWhichWordsChangeSmoothly) {
    for (test::endian order : {test::endian::big, test::endian::little}) {
        test::byte_writer w(order);
        w.fill(16, 0xEE);
        for (int i = 0; i < 512; ++i)
            w.u16(static_cast<uint16_t>(1000 + i * 3 + (i & 1) * 40));
        auto e = engine_over_bytes(w.take());
        e->seek_file(16);
        EXPECT_EQ(e->guess_byte_order(512), order == test::endian::big ? 0x4D4D : 0x4949);
    }
}

// Rows of samples packed most significant bit first into units of refill bits, each unit stored
// with its bytes little-endian, as the packed files of these cameras are.
std::vector<uint8_t> packed_row(const std::vector<uint16_t>& samples, int bits, int refill) {
    test::bit_writer writer;
    for (uint16_t s : samples)
        writer.put(s, bits);
    writer.flush(false);
    std::vector<uint8_t> stream = writer.take();
    stream.resize((stream.size() + refill / 8 - 1) / (refill / 8) * (refill / 8), 0);
    for (size_t unit = 0; unit < stream.size(); unit += refill / 8)
        std::reverse(stream.begin() + unit, stream.begin() + unit + refill / 8);
    return stream;
}

TEST(ModelProbes, GreenDifferenceComparesTheTwoDiagonalsOfTwoRows) {
    // Diagonal sums: |a0 - b1| + |b1 - c0| = 100 against |a1 - b0| + |b0 - c1| = 1.
    const std::vector<uint16_t> row0 = {100, 0, 0}, row1 = {0, 10, 1};
    for (auto [bits, refill] : {std::pair{16, 16}, std::pair{12, 32}}) {
        std::vector<uint8_t> bytes(64, 0xCC);
        auto first = packed_row(row0, bits, refill), second = packed_row(row1, bits, refill);
        std::copy(first.begin(), first.end(), bytes.begin() + 8);
        std::copy(second.begin(), second.end(), bytes.begin() + 32);
        auto e = engine_over_bytes(bytes);
        e->width = 3;
        EXPECT_FLOAT_EQ(e->green_difference(bits, refill, 8, 32), static_cast<float>(100 * std::log(100.0)))
            << bits << "/" << refill;
        EXPECT_FLOAT_EQ(e->green_difference(bits, refill, 32, 8), static_cast<float>(100 * std::log(0.01)));
    }
}

TEST(ModelProbes, GreenDifferencePastTheEndReadsFillerOnly) {
    auto e = engine_over_bytes(bytes_of(10, 0));
    e->width = 2064;
    // Both rows are all filler, so both diagonals sum to zero and the ratio is undefined.
    EXPECT_TRUE(std::isnan(e->green_difference(12, 32, 1188864, 3576832)));
}

} // namespace
} // namespace tolvex
