// Compressed Phase One rows and the SMaL segment decoder: rows written by the test encoder decode to
// their pixels less the black levels; SMaL segments, holes and their repair follow their rules.
#include <gtest/gtest.h>
#include <random>

#include "engine/core/memory.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"
#include "tests/support/hasselblad_encoder.h"
#include "tests/support/phase_one_encoder.h"

namespace tolvex {
namespace {

using test::byte_writer;
using test::endian;

struct phase_one_file {
    std::vector<uint8_t> bytes;
    uint32_t data_offset, strip_table, black_offset;
};

// Header space, then the coded rows, the row-offset table and the black corrections.
phase_one_file phase_one_file_of(const std::vector<std::vector<uint16_t>>& rows,
                                 const std::vector<std::array<int16_t, 2>>& corrections, endian order) {
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> coded = test::phase_one_compress(rows, order, offsets);
    byte_writer w(order);
    w.fill(64);
    phase_one_file f{};
    f.data_offset = 64;
    w.raw(coded);
    f.strip_table = static_cast<uint32_t>(w.size());
    for (uint32_t o : offsets)
        w.u32(o);
    if (!corrections.empty()) {
        f.black_offset = static_cast<uint32_t>(w.size());
        for (auto& c : corrections)
            w.u16(static_cast<uint16_t>(c[0])).u16(static_cast<uint16_t>(c[1]));
    }
    f.bytes = w.take();
    return f;
}

std::unique_ptr<c_tolvex_core> phase_one_engine(const phase_one_file& f, int width, int height, uint16_t order) {
    auto e = test::engine_over_bytes(f.bytes, order);
    e->raw_width = e->width = static_cast<uint16_t>(width);
    e->raw_height = e->height = static_cast<uint16_t>(height);
    e->raw_data_offset = f.data_offset;
    e->strip_table_offset = f.strip_table;
    e->phase_one_info.black_offset = f.black_offset;
    e->raw_image.reset(static_cast<uint16_t*>(guarded_calloc(uint64_t(width) * (height + 7), 2)));
    return e;
}

TEST(PhaseOneCompressed, RowsDecodeLessTheBlackLevelsOfTheirHalves) {
    const int width = 37, height = 6; // five literal columns at the end of every row
    std::mt19937 random(11);
    std::vector<std::vector<uint16_t>> rows(height, std::vector<uint16_t>(width));
    for (int r = 0; r < height; ++r) {
        int level[2] = {1000, 3000};
        for (int c = 0; c < width; ++c) {
            int step = r == 2 ? 0 : static_cast<int>(random() % (c == 17 ? 6000 : 40)) - (c == 17 ? 3000 : 20);
            level[c & 1] = std::clamp(level[c & 1] + step, 0, 65535);
            rows[r][c] = static_cast<uint16_t>(level[c & 1]);
        }
    }
    rows[4][3] = 0; // black-corrected to a negative value: the sample stays 0
    std::vector<std::array<int16_t, 2>> corrections(height);
    for (int r = 0; r < height; ++r)
        corrections[r] = {static_cast<int16_t>(r * 3 - 5), static_cast<int16_t>(-r * 2)};
    for (endian order : {endian::little, endian::big}) {
        auto f = phase_one_file_of(rows, corrections, order);
        auto e = phase_one_engine(f, width, height, order == endian::little ? 0x4949 : 0x4D4D);
        e->phase_one_info.black = 200;
        e->phase_one_info.split_column = 20;
        e->decode_phase_one_compressed();
        EXPECT_EQ(e->white_level, 0xFFFCu - 200);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                int v = rows[r][c] * 4 - 200 + corrections[r][c >= 20];
                // Four times the pixel may exceed 16 bits; the sample keeps the low ones.
                ASSERT_EQ(e->raw_image[r * width + c], v > 0 ? static_cast<uint16_t>(v) : 0) << r << "," << c;
            }
    }
}

TEST(PhaseOneCompressed, FormatFiveMapsSmallPixelsThroughTheSquareLaw) {
    std::vector<std::vector<uint16_t>> rows = {{0, 100, 255, 256, 2, 1000, 50, 7, 200}};
    auto f = phase_one_file_of(rows, {}, endian::little);
    auto e = phase_one_engine(f, 9, 1, 0x4949);
    e->phase_one_info.format = 5;
    e->decode_phase_one_compressed();
    for (int c = 0; c < 9; ++c) {
        int pixel = rows[0][c] < 256 ? static_cast<int>(rows[0][c] * rows[0][c] / 3.969 + 0.5) : rows[0][c];
        EXPECT_EQ(e->raw_image[c], static_cast<uint16_t>(pixel * 4)) << c;
    }
}

TEST(Hasselblad, PairsOfCodesRebuildEveryRowFromItsBaseLevel) {
    const int width = 9, height = 3;
    std::vector<uint16_t> rows(width * height);
    for (int i = 0; i < width * height; ++i)
        rows[i] = static_cast<uint16_t>(i == 4 ? 0 : 30000 + i * 911 % 5000);
    for (uint32_t base : {0u, 0x123u}) {
        auto e = test::engine_over_bytes(test::hasselblad_encode(rows, width, height, base), 0x4D4D);
        e->raw_width = e->width = width;
        e->raw_height = e->height = height;
        e->decoder_flags = base;
        e->raw_image.reset(static_cast<uint16_t*>(guarded_calloc(width * (height + 7), 2)));
        e->decode_hasselblad();
        EXPECT_EQ(e->byte_order, 0x4949);
        EXPECT_EQ(e->white_level, 0xFFFFu);
        for (int i = 0; i < width * height; ++i)
            ASSERT_EQ(e->raw_image[i], rows[i]) << "base " << base << " sample " << i;
    }
}

// A SMaL v9 file: segment table at 100 (pairs of first pixel and offset from the data), holes at 78,
// the closing offset at 88, and the given segment bytes.
std::vector<uint8_t> smal_v9_file(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& segments,
                                  uint8_t holes) {
    byte_writer w(endian::little);
    w.fill(67).u32(100).u8(static_cast<uint8_t>(segments.size())).fill(6).u8(holes).fill(9);
    size_t closing_at = w.size();
    w.u32(0).fill(100 - w.size());
    uint32_t data = 0;
    for (auto& [pixel, bytes] : segments) {
        w.u32(pixel).u32(200 + data);
        data += static_cast<uint32_t>(bytes.size());
    }
    w.fill(200 - w.size());
    for (auto& [pixel, bytes] : segments)
        w.raw(bytes);
    w.patch_u32(closing_at, 200 + data);
    return w.take();
}

TEST(Smal, SegmentsNearTheirEndDecodeZeroDifferencesAndHoleRowsAreSkipped) {
    const int width = 8, height = 16;
    // Two short segments: every pixel lies within 12 bytes of its segment's end.
    auto bytes = smal_v9_file({{0, std::vector<uint8_t>(6, 0x5A)}, {64, std::vector<uint8_t>(6, 0xA5)}}, 0x00);
    auto e = test::engine_over_bytes(bytes);
    e->raw_width = e->width = width;
    e->raw_height = e->height = height;
    e->raw_image.reset(static_cast<uint16_t*>(guarded_calloc(width * (height + 7), 2)));
    for (int i = 0; i < width * height; ++i)
        e->raw_image[i] = 0x1234;
    e->decode_smal_v9();
    for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(e->raw_image[i], 0) << i;
    EXPECT_EQ(e->white_level, 0xFFu);

    // With hole rows (every row r with bit (r - 16) & 7 set: rows 1, 9 for mask 0x02), the two pixels
    // after each decoded even pixel of those rows are skipped: columns 0, 3, 4, 7 are decoded.
    auto holes = test::engine_over_bytes(smal_v9_file({{0, std::vector<uint8_t>(6, 0)}}, 0x02));
    holes->raw_width = holes->width = width;
    holes->raw_height = holes->height = height;
    holes->raw_image.reset(static_cast<uint16_t*>(guarded_calloc(width * (height + 7), 2)));
    for (int i = 0; i < width * height; ++i)
        holes->raw_image[i] = 0x1234;
    const uint32_t segment[2][2] = {{0, 200}, {width * height, 206}};
    holes->decode_smal_segment(segment, 0x02);
    for (int col = 0; col < width; ++col) {
        EXPECT_EQ(holes->raw_image[1 * width + col], col % 4 == 0 || col % 4 == 3 ? 0 : 0x1234) << col;
        EXPECT_EQ(holes->raw_image[2 * width + col], 0) << col;
    }
}

TEST(Smal, HoleRowsAreRebuiltFromTheirNeighbours) {
    const int width = 12, height = 10;
    c_tolvex_core e;
    e.raw_width = e.width = width;
    e.raw_height = e.height = height;
    e.raw_image.reset(static_cast<uint16_t*>(guarded_calloc(width * (height + 7), 2)));
    auto at = [&](int r, int c) -> uint16_t& { return e.raw_image[r * width + c]; };
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            at(r, c) = static_cast<uint16_t>(r * 10 + c * 3 + (r * c) % 7);
    const int holes = 1 << ((4 - height) & 7) | 1 << ((6 - height) & 7); // rows 4 and 6
    auto before = [&](int r, int c) { return r * 10 + c * 3 + (r * c) % 7; };
    auto mid = [](int a, int b, int c, int d) {
        return (a + b + c + d - std::min({a, b, c, d}) - std::max({a, b, c, d})) >> 1;
    };
    e.fill_smal_holes(holes);
    EXPECT_EQ(at(4, 1), mid(before(3, 0), before(3, 2), before(5, 0), before(5, 2)));
    EXPECT_EQ(at(4, 5), mid(before(3, 4), before(3, 6), before(5, 4), before(5, 6)));
    // Row 6 lies two rows from another hole row: its even columns average left and right.
    EXPECT_EQ(at(4, 2), (before(4, 0) + before(4, 4)) >> 1);
    EXPECT_EQ(at(6, 6), (before(6, 4) + before(6, 8)) >> 1);
    EXPECT_EQ(at(4, 3), before(4, 3)); // columns outside both patterns stay
    EXPECT_EQ(at(5, 1), before(5, 1)); // rows outside the mask stay
}

} // namespace
} // namespace tolvex
