// The Phase One sensor correction on maker blocks written by the test builder: linearisation curves,
// defect repair, flat fields and the choice and use of the correction table.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "engine/core/memory.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"
#include "tests/support/phase_one_encoder.h"

namespace tolvex {
namespace {

using test::byte_writer;
using test::endian;
using test::phase_one_entry;

constexpr int width = 12, height = 8;

int original(int r, int c) {
    return 1000 + r * 100 + c * 7;
}

// An engine whose file holds 16 spare bytes and then the maker block, over a Bayer frame of known values.
std::unique_ptr<c_tolvex_core> corrected(const std::vector<phase_one_entry>& entries, uint32_t tag_21a = 0,
                                         uint32_t split = 0) {
    std::vector<uint8_t> bytes(16, 0);
    auto block = test::phase_one_maker_block(entries, endian::little);
    bytes.insert(bytes.end(), block.begin(), block.end());
    auto e = test::engine_over_bytes(bytes, 0x4D4D);
    e->meta_offset = 16;
    e->meta_length = static_cast<uint32_t>(block.size());
    e->raw_width = e->width = width;
    e->raw_height = e->height = height;
    e->cfa_pattern = 0x94949494;
    e->phase_one_info.tag_21a = tag_21a;
    e->phase_one_info.split_column = split;
    e->raw_image.reset(static_cast<uint16_t*>(guarded_calloc(width * (height + 7), 2)));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            e->raw_image[r * width + c] = static_cast<uint16_t>(original(r, c));
    e->correct_phase_one();
    return e;
}

std::vector<uint8_t> floats(std::initializer_list<float> values, uint32_t leading = 0, bool lead = false) {
    byte_writer w(endian::little);
    if (lead)
        w.u32(leading);
    for (float v : values)
        w.f32(v);
    return w.take();
}

uint16_t at(const c_tolvex_core& e, int r, int c) {
    return e.raw_image[r * width + c];
}

TEST(PhaseOneCorrection, PolynomialsLineariseFromTheSplitColumnOrEverywhere) {
    // 0x419: tone = p1 + i (p3 + p5 i) with p3 += (tag 0x210 - p7) p6 + 1; here p3 = 0 + 1.
    auto right = corrected({{0x419, floats({0, 5, 0, 0, 0, 0, 0, 0}, 0, true)}}, 0, 6);
    auto all = corrected({{0x41A, floats({3, 0.5f, 0, 0})}});
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            EXPECT_EQ(at(*right, r, c), c < 6 ? original(r, c) : original(r, c) + 5);
            EXPECT_EQ(at(*all, r, c), static_cast<uint16_t>(original(r, c) + 0.5f * original(r, c) + 3));
        }
    EXPECT_EQ(all->byte_order, 0x4949);
}

std::vector<uint8_t> defects(std::initializer_list<std::array<uint16_t, 3>> records) {
    byte_writer w(endian::little);
    for (auto& d : records)
        w.u16(d[0]).u16(d[1]).u16(d[2]).u16(0);
    w.u16(1); // an incomplete trailing record is not read
    return w.take();
}

TEST(PhaseOneCorrection, BadPixelsAndColumnsTakeTheirNeighbours) {
    auto e = corrected({{0x400, defects({{3, 2, 129}, {0, 0, 129}, {5, 0, 131}, {width, 1, 129}})}});
    auto raw = [](int r, int c) { return r < 0 || c < 0 || r >= height || c >= width ? 0 : original(r, c); };
    // (2, 3): colour of row 2, column 3 is green (1) -> diagonal and distance-2 cross neighbours.
    int sum = raw(1, 2) + raw(1, 4) + raw(3, 2) + raw(3, 4) + raw(0, 3) + raw(2, 1) + raw(2, 5) + raw(4, 3);
    EXPECT_EQ(at(*e, 2, 3), (sum + 4) >> 3);
    // (0, 0) is red: the distance-2 cross and corners, those outside the frame counting 0.
    int corner = raw(2, 0) + raw(0, 2) + raw(2, 2);
    EXPECT_EQ(at(*e, 0, 0), (corner + 4) >> 3);
    // Column 5: green on even rows (drop the most deviant diagonal), other colours on odd rows.
    for (int r = 0; r < height; ++r) {
        if (r % 2 == 0) {
            // Column 5 column values are exact after rows above were repaired; the repair reads repaired rows.
            int v[4] = {r ? at(*e, r - 1, 4) : 0, r ? at(*e, r - 1, 6) : 0, raw(r + 1, 4), raw(r + 1, 6)};
            int s = v[0] + v[1] + v[2] + v[3], worst = 0;
            for (int d = 1; d < 4; ++d)
                if (std::abs(4 * v[d] - s) > std::abs(4 * v[worst] - s))
                    worst = d;
            EXPECT_EQ(at(*e, r, 5), static_cast<uint16_t>((s - v[worst]) / 3.0 + 0.5)) << r;
        } else {
            int corners = raw(r - 2, 3) + raw(r - 2, 7) + raw(r + 2, 3) + raw(r + 2, 7);
            int side = at(*e, r, 3) + at(*e, r, 7);
            EXPECT_EQ(at(*e, r, 5), static_cast<uint16_t>(0.5 + 0.0732233 * corners + 0.3535534 * side)) << r;
        }
    }
    EXPECT_EQ(at(*e, 1, width - 1), original(1, width - 1)); // the record beyond the frame was ignored
}

// A 16-bit flat field: g0 ... g7 = left, top, width span, rows span, column step, row step, then values.
// Each grid row holds one value per grid column and even plane.
std::vector<uint8_t> flat_field(const std::vector<std::vector<uint16_t>>& grid_rows, int planes, uint16_t column_step,
                                uint16_t row_step, uint16_t top) {
    byte_writer w(endian::little);
    uint16_t wide = static_cast<uint16_t>(grid_rows[0].size() / (planes / 2));
    w.u16(0)
        .u16(top)
        .u16(static_cast<uint16_t>(wide * column_step))
        .u16(static_cast<uint16_t>(grid_rows.size() * row_step));
    w.u16(column_step).u16(row_step).u16(0).u16(0);
    for (auto& row : grid_rows)
        for (uint16_t v : row)
            w.u16(v);
    return w.take();
}

TEST(PhaseOneCorrection, FlatFieldsScaleEverySiteOrOnlyRedAndBlue) {
    // Gain 2.0 (65536 / 32768) everywhere, grid columns every 6 photosites, grid rows every 4.
    const std::vector<std::vector<uint16_t>> grid(3, std::vector<uint16_t>(3, 65535));
    auto every = corrected({{0x410, flat_field(grid, 2, 6, 4, 0)}});
    auto red_blue = corrected({{0x40B, flat_field({std::vector<uint16_t>(6, 49152), std::vector<uint16_t>(6, 49152),
                                                   std::vector<uint16_t>(6, 49152)},
                                                  4, 6, 4, 0)}});
    const float gain = 65535 / 32768.0f, gain_rb = 49152 / 32768.0f;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            // Grid rows 1 and 2 cover stored rows 0 ... 7; grid columns 1 and 2 cover columns 0 ... 11.
            EXPECT_EQ(at(*every, r, c), static_cast<uint16_t>(original(r, c) * gain)) << r << "," << c;
            bool green = ((r + c) & 1) == 1;
            EXPECT_EQ(at(*red_blue, r, c), green ? original(r, c) : static_cast<uint16_t>(original(r, c) * gain_rb))
                << r << "," << c;
        }
}

// A correction-table candidate: 36 bytes, the value compared with tag 0x21A, then (in the entry's data
// as the table reads it) nine header words, two bytes, the knot values and positions.
std::vector<uint8_t> correction_candidate(uint16_t value, float knot_value) {
    byte_writer w(endian::little);
    // h1 = 2 knots per row, h3 = 1 row in the first table, h2 = 2 and h4 = 1 in the second.
    w.u32(0).u32(2).u32(2).u32(1).u32(1).u32(0).u32(0).u32(0).u32(0);
    w.u16(value); // lies at byte 36 of the entry
    for (int i = 0; i < 4; ++i)
        w.f32(knot_value);
    for (int i = 0; i < 2; ++i)
        w.u16(0).u16(65535);
    return w.take();
}

TEST(PhaseOneCorrection, TheClosestCorrectionTableWinsAndTiesKeepTheFirst) {
    auto e = corrected({{0x412, correction_candidate(500, 1)},
                        {0x412, correction_candidate(90, 2)},
                        {0x412, correction_candidate(110, 3)}},
                       100);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            float num = original(r, c) * 0.5f;
            EXPECT_EQ(at(*e, r, c), static_cast<uint16_t>((2.0f * r + num) * 2)) << r << "," << c;
        }
    auto none = corrected({});
    EXPECT_EQ(at(*none, 3, 3), original(3, 3));
}

} // namespace
} // namespace tolvex
