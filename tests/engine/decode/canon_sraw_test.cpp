// Canon's reduced-resolution files: block layout over slices, chroma interpolation, the colour
// conversions of older and newer cameras, and the hue chosen by firmware version.
#include <gtest/gtest.h>

#include "tests/engine/decoder_buffers.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/sample_frames.h"

namespace tolvex {
namespace {

// A picture whose chroma is uniform (stored values cb, cr) and whose luma comes from a synthetic frame.
test::canon_sraw_planes planes_of(int width, int height, int subsampling, uint16_t cb = 0x4000, uint16_t cr = 0x4000) {
    test::canon_sraw_planes p;
    p.width = width;
    p.height = height;
    p.subsampling = subsampling;
    p.luma = test::synthetic_frame(width, height, 14, static_cast<uint32_t>(width + subsampling));
    size_t blocks = static_cast<size_t>(p.block_rows()) * static_cast<size_t>((width + 1) / 2);
    p.cb.assign(blocks, cb);
    p.cr.assign(blocks, cr);
    return p;
}

// Encodes the planes as the camera does and returns an engine ready to decode them.
std::unique_ptr<c_tolvex_core> sraw_engine(const test::canon_sraw_planes& p, int raw_width, const uint16_t slices[3],
                                           int blocks_per_line, uint32_t unique_id) {
    auto stream = test::canon_sraw_order(p, raw_width, slices);
    const size_t per_block = static_cast<size_t>(3 + p.subsampling);
    const size_t per_line = per_block * static_cast<size_t>(blocks_per_line);
    stream.resize((stream.size() + per_line - 1) / per_line * per_line, 0x4000);
    test::ljpeg_settings s;
    s.precision = 15; // chroma carries an offset of 0x4000
    s.components = 3;
    s.h0 = 2;
    s.v0 = p.subsampling == 3 ? 2 : 1;
    s.table_of = {0, 1, 1};
    auto e = test::engine_over_bytes(
        test::encode_lossless_jpeg(stream, blocks_per_line, static_cast<int>(stream.size() / per_line), s));
    e->raw_width = static_cast<uint16_t>(raw_width);
    e->raw_height = static_cast<uint16_t>(p.height);
    e->width = static_cast<uint16_t>(p.width);
    e->height = static_cast<uint16_t>(p.height);
    e->colors = 3;
    e->unique_id = unique_id;
    std::copy(slices, slices + 3, e->canon_slices);
    for (uint16_t& m : e->sraw_multipliers)
        m = 1024;
    test::allocate_decoder_buffers(*e);
    return e;
}

TEST(DecodeCanonSraw, PlacesLumaBlocksOverSlices) {
    // Neutral chroma on a camera without the hue offset: red, green and blue all equal the luma.
    struct layout_case {
        int width, height, subsampling, raw_width, blocks_per_line;
        uint16_t slices[3];
    };
    const layout_case cases[] = {
        {12, 5, 1, 12, 6, {0, 0, 0}},   {12, 6, 3, 12, 3, {0, 0, 0}},
        {16, 4, 1, 16, 4, {1, 16, 16}}, // two slices of 8 pixels, each 16 samples wide
        {14, 6, 3, 14, 7, {3, 12, 6}},  // 2 x 2 blocks: slices of 4 pixels, the last one to the edge
        {11, 3, 1, 12, 3, {0, 0, 0}},   // blocks past the picture's right edge are skipped
    };
    for (const layout_case& c : cases) {
        auto p = planes_of(c.width, c.height, c.subsampling);
        auto e = sraw_engine(p, c.raw_width, c.slices, c.blocks_per_line, 0x80000300);
        e->decode_canon_sraw();
        for (int r = 0; r < c.height; ++r)
            for (int col = 0; col < c.width; ++col)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(e->image[static_cast<size_t>(r * c.width + col)][k],
                              p.luma[static_cast<size_t>(r * c.width + col)])
                        << "width " << c.width << " pixel " << r << "," << col << " channel " << k;
        EXPECT_EQ(e->white_level, 0x3FFFu);
        EXPECT_EQ(e->data_error, 0);
    }
}

TEST(DecodeCanonSraw, InterpolatesChromaAndConvertsLikeOlderCameras) {
    // Two 2 x 1 blocks in a row: chroma (100, -200) then (300, 0). The odd column between them gets
    // the rounded means (200, -100): R = Y + c2, B = Y + c1, G = Y + ((-778 c1 - 2048 c2) >> 12), all
    // doubled by multipliers of 2048.
    test::canon_sraw_planes p;
    p.width = 4;
    p.height = 1;
    p.subsampling = 1;
    p.luma = {1000, 1000, 1000, 1000};
    p.cb = {0x4000 + 100, 0x4000 + 300};
    p.cr = {0x4000 - 200, 0x4000};
    const uint16_t no_slices[3] = {};
    auto e = sraw_engine(p, 4, no_slices, 2, 0x80000300);
    for (uint16_t& m : e->sraw_multipliers)
        m = 2048;
    e->decode_canon_sraw();
    const uint16_t expected[4][3] = {
        {1600, 2 * (1000 + ((-778 * 100 + 2048 * 200) >> 12)), 2200},
        {1800, 2024, 2400},
        {2000, 2 * (1000 + ((-778 * 300) >> 12)), 2600},
        {2000, 2 * (1000 + ((-778 * 300) >> 12)), 2600}, // the last column copies its left neighbour
    };
    for (int col = 0; col < 4; ++col)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(e->image[col][k], expected[col][k]) << col << "," << k;

    // Cameras before 0x80000218 lift the luma by 512 first; results below 0 clip.
    p.luma = {300, 300, 600, 600};
    p.cb = {0x4000, 0x4000};
    p.cr = {0x4000, 0x4000};
    auto old = sraw_engine(p, 4, no_slices, 2, 0x80000100);
    old->decode_canon_sraw();
    EXPECT_EQ(old->image[0][0], 0);
    EXPECT_EQ(old->image[2][1], 88);
}

TEST(DecodeCanonSraw, InterpolatesTheRowsBetweenTwoByTwoBlocks) {
    // 2 x 2 blocks: rows 1 and 3 get their chroma from the rows above and below, the last one a copy.
    test::canon_sraw_planes p;
    p.width = 2;
    p.height = 4;
    p.subsampling = 3;
    p.luma.assign(8, 2000);
    p.cb = {0x4000 + 10, 0x4000 + 31};
    p.cr = {0x4000 - 10, 0x4000 - 31};
    const uint16_t no_slices[3] = {};
    auto e = sraw_engine(p, 2, no_slices, 1, 0x80000300);
    e->decode_canon_sraw();
    const int blue[4] = {2010, 2021, 2031, 2031}; // B = Y + c1 with c1 = 10, (10 + 31 + 1) >> 1, 31, 31
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(e->image[r * 2][2], blue[r]) << r;
        EXPECT_EQ(e->image[r * 2 + 1][2], blue[r]) << r;
    }
}

TEST(DecodeCanonSraw, ChoosesTheHueByCameraAndFirmware) {
    // Newer cameras scale chroma by 4 and add a hue: (subsampling + 1) x 4 up to firmware 1.0.6 of
    // camera 0x80000218, subsampling x 2 from 1.0.7 on. With neutral chroma only the hue remains:
    // hue 8 adds (11, -9, 14) to Y, hue 2 adds (2, -3, 3).
    struct hue_case {
        uint32_t unique_id;
        const char* firmware;
        int red, green, blue;
    };
    const hue_case cases[] = {
        {0x80000218, "Firmware Version 1.0.6", 1011, 991, 1014},
        {0x80000218, "Firmware Version 1.0.7", 1002, 997, 1003},
        {0x80000250, "Firmware 2.0.0", 1011, 991, 1014},
        {0x80000281, "", 1002, 997, 1003},
    };
    for (const hue_case& c : cases) {
        test::canon_sraw_planes p;
        p.width = 2;
        p.height = 1;
        p.luma = {1000, 1000};
        p.cb = {0x4000};
        p.cr = {0x4000};
        const uint16_t no_slices[3] = {};
        auto e = sraw_engine(p, 2, no_slices, 1, c.unique_id);
        std::snprintf(e->model2, sizeof e->model2, "%s", c.firmware);
        e->decode_canon_sraw();
        EXPECT_EQ(e->image[0][0], c.red) << c.firmware;
        EXPECT_EQ(e->image[0][1], c.green) << c.firmware;
        EXPECT_EQ(e->image[0][2], c.blue) << c.firmware;
    }
}

} // namespace
} // namespace tolvex
