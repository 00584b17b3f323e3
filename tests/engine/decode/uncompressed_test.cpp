// The decoders of plain 8- and 16-bit samples: whole frames with shift and range check, tiled planes,
// four-shot merging, full-colour pixels, Phase One pairs and the rotated and interleaved row layouts.
#include <gtest/gtest.h>

#include "tests/engine/decoder_buffers.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"
#include "tests/support/raw_layouts.h"
#include "tests/support/sample_frames.h"

namespace tolvex {
namespace {

// Runs the plain-sample decoders on files built in memory. A typical test makes a known frame,
// encodes it in the layout its decoder expects, puts an engine over the bytes with frame_engine,
// sets the fields the decoder reads, and compares raw_image or image with the samples it started
// from. The buffers exist as soon as frame_engine returns, so a test that later changes the
// visible size of a full-colour image has to allocate again before decoding. Several tests finish
// with a file that ends too early and expect data_error to be 1.
std::vector<uint8_t> words(const std::vector<uint16_t>& samples, test::endian order) {
    test::byte_writer w(order);
    for (uint16_t s : samples)
        w.u16(s);
    return w.take();
}

using test::stored_frame;

// A frame engine with a colour-filter array by default, three colours, in the given byte order.
std::unique_ptr<c_tolvex_core> frame_engine(std::vector<uint8_t> bytes, int raw_width, int raw_height,
                                            uint32_t cfa = 0x94949494, uint16_t order = 0x4949) {
    // The fixed 3 is the colour count. With it, a cfa of zero gives the engine image instead of
    // raw_image, so the caller's cfa also decides which buffer the decoder can fill.
    return test::decoder_engine(std::move(bytes), raw_width, raw_height, cfa, 3, order);
}

TEST(DecodeUnpacked, ShiftsByTheFlagWordAndChecksTheVisibleRange) {
    struct unpacked_case {
        const char* what;
        uint16_t order;
        // shift goes into decoder_flags and is also applied to the file's samples, so the decoder
        // has to undo it before it checks the range.
        uint32_t shift, white;
        int bad_row, bad_col; // a sample above the white level, or -1
        int expected_error;
    };
    // The margins set below leave rows 1 to 5 and columns 2 to 9 visible. A bad sample at (3, 4)
    // is inside and counts as an error; those at (3, 0) and (0, 5) lie in a margin and do not.
    const unpacked_case cases[] = {
        {"little-endian words", 0x4949, 0, 4095, -1, -1, 0},
        {"big-endian words", 0x4D4D, 0, 4095, -1, -1, 0},
        {"shifted right by the flag word first", 0x4949, 4, 4095, -1, -1, 0},
        {"out of range in the visible area", 0x4D4D, 0, 4095, 3, 4, 1},
        {"out of range in the left margin", 0x4949, 0, 4095, 3, 0, 0},
        {"out of range in the top margin", 0x4949, 2, 4095, 0, 5, 0},
        {"a white level that is not a power of two", 0x4949, 0, 3000, -1, -1, 0},
    };
    for (const unpacked_case& c : cases) {
        auto frame = test::synthetic_frame(10, 6, 12);
        // 4096 is one above the white level of the rows that use it. Row 3, column 4 is index 34.
        if (c.bad_row >= 0)
            frame[static_cast<size_t>(c.bad_row * 10 + c.bad_col)] = 4096;
        // frame keeps the unshifted samples for the comparison; only this copy is shifted. The bad
        // 4096 shifted by 2 is 16384, which still fits 16 bits.
        std::vector<uint16_t> file = frame;
        for (uint16_t& v : file)
            v = static_cast<uint16_t>(v << c.shift);
        auto e = frame_engine(words(file, c.order == 0x4949 ? test::endian::little : test::endian::big), 10, 6,
                              0x94949494, c.order);
        e->decoder_flags = c.shift;
        e->white_level = c.white;
        // Shrinking the visible area here needs no new buffer, because raw_image is sized by
        // raw_width and raw_height.
        e->top_margin = 1;
        e->left_margin = 2;
        e->height = 5;
        e->width = 8;
        e->decode_unpacked();
        // The whole stored frame is compared, so margins must be decoded too and a sample above
        // the white level must be kept as 4096, not clipped.
        EXPECT_EQ(stored_frame(*e), frame) << c.what;
        EXPECT_EQ(e->data_error, c.expected_error) << c.what;
    }
    // The frame needs 120 bytes and the file has 30. A white level of 0xFFFF rules out range
    // errors, so the one error comes from the short read.
    auto short_file = frame_engine(std::vector<uint8_t>(30, 0), 10, 6);
    short_file->white_level = 0xFFFF;
    short_file->decode_unpacked();
    EXPECT_EQ(short_file->data_error, 1);
}

TEST(DecodeEightBit, MapsBytesThroughTheCurve) {
    std::vector<uint8_t> bytes(6 * 4);
    // The last byte is 23 x 11 = 253, so the values do not wrap and all 24 differ.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 11);
    auto e = frame_engine(bytes, 6, 4);
    for (int i = 0; i < 0x10000; ++i)
        e->tone_curve[i] = static_cast<uint16_t>(i * 2 + 1);
    e->decode_eight_bit();
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(e->raw_image[i], bytes[i] * 2 + 1) << i;
    // 511 is the curve's entry for the largest byte, 2 x 255 + 1, although the largest byte in the
    // file is 253.
    EXPECT_EQ(e->white_level, 511u);
    EXPECT_EQ(e->data_error, 0);
    // Ten bytes end inside the second of four rows.
    auto short_file = frame_engine(std::vector<uint8_t>(10), 6, 4);
    short_file->decode_eight_bit();
    EXPECT_EQ(short_file->data_error, 1);
}

// A tiled Leaf file: an offset table of one entry per tile_length rows per plane, then the tiles.
std::vector<uint8_t> leaf_file(const std::vector<std::vector<uint16_t>>& planes, int raw_width, int raw_height,
                               int tile_length, uint32_t table_at) {
    test::byte_writer w(test::endian::big);
    // The filler is nonzero, so a table read from the wrong place gives offsets far beyond the end
    // of the file.
    w.fill(table_at, 0xEE);
    // Rounds up: 7 rows in tiles of 3 make 3 tiles, the last with a single row and no padding.
    int tiles = (raw_height + tile_length - 1) / tile_length;
    size_t table = w.size();
    // Reserves the table first, since a tile's offset is known only when the tile is written.
    w.fill(4 * planes.size() * static_cast<size_t>(tiles));
    for (size_t p = 0; p < planes.size(); ++p)
        for (int t = 0; t < tiles; ++t) {
            // Entries run through one plane's tiles before the next plane's. With 3 tiles per
            // plane, plane 1 starts at entry 3, which is 12 bytes into the table.
            w.patch_u32(table + 4 * (p * static_cast<size_t>(tiles) + static_cast<size_t>(t)),
                        static_cast<uint32_t>(w.size()));
            for (int r = t * tile_length; r < std::min(raw_height, (t + 1) * tile_length); ++r)
                for (int c = 0; c < raw_width; ++c)
                    w.u16(planes[p][static_cast<size_t>(r * raw_width + c)]);
        }
    return w.take();
}

TEST(DecodeLeafHdr, ReadsPlanesTileByTile) {
    const int rw = 9, rh = 7;
    std::vector<std::vector<uint16_t>> planes;
    for (uint32_t p = 0; p < 3; ++p)
        planes.push_back(test::synthetic_frame(rw, rh, 16, p + 1));

    // With a colour-filter array only the first plane is stored.
    auto cfa = frame_engine(leaf_file(planes, rw, rh, 3, 12), rw, rh, 0x94949494, 0x4D4D);
    cfa->raw_data_offset = 12;
    cfa->tile_length = 3;
    cfa->tiff_samples = 3;
    cfa->decode_leaf_hdr();
    EXPECT_EQ(stored_frame(*cfa), planes[0]);
    EXPECT_EQ(cfa->data_error, 0);

    // Without one every plane fills its channel of the visible pixels.
    auto rgb = frame_engine(leaf_file(planes, rw, rh, 2, 8), rw, rh, 0, 0x4D4D);
    rgb->raw_data_offset = 8;
    rgb->tile_length = 2;
    rgb->tiff_samples = 3;
    rgb->top_margin = 1;
    rgb->left_margin = 2;
    rgb->height = 5;
    rgb->width = 6;
    // frame_engine sized image for 9 x 7 pixels. Allocating again after the margins are set makes
    // it 6 x 5, the row length that the check below indexes by.
    test::allocate_decoder_buffers(*rgb);
    rgb->decode_leaf_hdr();
    // image starts at the visible origin while the planes include the margins: pixel (0, 0) must
    // hold sample 1 x 9 + 2 = 11 of each plane.
    for (int r = 0; r < 5; ++r)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(rgb->image[static_cast<size_t>(r * 6 + x)][c],
                          planes[static_cast<size_t>(c)][static_cast<size_t>((r + 1) * rw + x + 2)]);
    EXPECT_EQ(rgb->white_level, 0xFFFFu);
    EXPECT_EQ(rgb->raw_color, 1);
}

TEST(DecodeSinar4shot, MergesFourShiftedShotsIntoFullColour) {
    // Shot s is displaced by (s >> 1, s & 1): every output pixel gets each of the four filter colours.
    const int rw = 8, rh = 6, w = 6, h = 4;
    test::byte_writer f(test::endian::little);
    // Room for four 32-bit offsets, one per shot, filled in as each shot is written.
    f.fill(16);
    for (int shot = 0; shot < 4; ++shot) {
        f.patch_u32(static_cast<size_t>(4 * shot), static_cast<uint32_t>(f.size()));
        for (int row = 0; row < rh; ++row)
            for (int col = 0; col < rw; ++col)
                f.u16(static_cast<uint16_t>(1000 * shot + 10 * row + col));
    }
    auto e = frame_engine(f.take(), rw, rh);
    e->cfa_pattern = 0xE4E4E4E4; // colours 0 1 / 2 3
    e->top_margin = 1;
    e->left_margin = 1;
    e->height = h;
    e->width = w;
    e->decode_sinar_4shot();
    // The decoder must replace the mosaic buffer by a full-size image, so stored_frame, which
    // reads raw_image, cannot be used here.
    EXPECT_EQ(e->raw_image, nullptr);
    EXPECT_EQ(e->cfa_pattern, 0u);
    EXPECT_EQ(e->half_size_shift, 0);
    EXPECT_EQ(e->image_height, h);
    EXPECT_EQ(e->image_width, w);
    // The displaced shots reach one row and one column further: 3 + 1 + 1 = 5 and 5 + 1 + 1 = 7
    // are the last stored row and column.
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            for (int shot = 0; shot < 4; ++shot) {
                // At output (0, 0), shot 0 reads stored (1, 1), colour 3, value 11, and shot 3
                // reads (2, 2), colour 0, value 3022. The value encodes shot, row and column, so a
                // mix-up shows in the number.
                int row = r + 1 + (shot >> 1), col = x + 1 + (shot & 1);
                int colour = (row & 1) * 2 + (col & 1);
                ASSERT_EQ(e->image[static_cast<size_t>(r * w + x)][colour], 1000 * shot + 10 * row + col)
                    << r << "," << x << " shot " << shot;
            }
}

TEST(DecodeImaconFull, ReadsThreeChannelsPerPixel) {
    // Each row holds 4 pixels of 3 samples; the zero cfa passed below makes image the target.
    auto samples = test::synthetic_frame(3 * 4, 3, 16);
    auto e = frame_engine(words(samples, test::endian::big), 4, 3, 0, 0x4D4D);
    e->decode_imacon_full();
    for (size_t i = 0; i < 12; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(e->image[i][c], samples[i * 3 + static_cast<size_t>(c)]);
    EXPECT_EQ(e->data_error, 0);
    auto short_file = frame_engine(std::vector<uint8_t>(10), 4, 3, 0);
    short_file->decode_imacon_full();
    EXPECT_EQ(short_file->data_error, 1);
}

TEST(DecodePhaseOne, UnscramblesPairsByFormat) {
    // 7 x 3 is 21 samples, an odd count, so one sample has no partner in a pair.
    auto frame = test::synthetic_frame(7, 3, 16);
    for (uint32_t format : {0u, 1u, 2u}) {
        auto stored = test::scramble_phase_one(frame, format, 0x1357, 0xACE0);
        test::byte_writer w(test::endian::big);
        // The two key words fill the first four bytes, hence key_offset 0 and raw_data_offset 4,
        // and they must equal the keys given to the scrambler.
        w.u16(0x1357).u16(0xACE0);
        w.raw(words(stored, test::endian::big));
        auto e = frame_engine(w.take(), 7, 3, 0x94949494, 0x4D4D);
        e->phase_one_info.format = format;
        e->phase_one_info.key_offset = 0;
        e->raw_data_offset = 4;
        e->decode_phase_one();
        EXPECT_EQ(stored_frame(*e), frame) << format;
    }
}

TEST(DecodeKodakDc120, UndoesTheRotationOfEveryRow) {
    const int w = 640, h = 5;
    std::vector<uint8_t> frame(static_cast<size_t>(w * h));
    // i / 640 adds the row number. Without it rows 0 and 2 would be equal, because 2 x 640 x 7 is
    // a multiple of 256, and a swap of them would go unnoticed.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 7 + i / 640);
    auto e = frame_engine(test::rotate_dc120_rows(frame, w, h), w, h);
    e->decode_kodak_dc120();
    EXPECT_EQ(stored_frame(*e), std::vector<uint16_t>(frame.begin(), frame.end()));
    EXPECT_EQ(e->white_level, 255u);
}

TEST(DecodeMinoltaRd175, InterleavesBoxesAndInterpolatesTheOddOnes) {
    // Stored row irow holds bytes (7 irow + k) mod 256.
    std::vector<uint8_t> bytes(1481 * 768);
    for (size_t irow = 0; irow < 1481; ++irow)
        for (size_t k = 0; k < 768; ++k)
            bytes[irow * 768 + k] = static_cast<uint8_t>(irow * 7 + k);
    auto e = frame_engine(bytes, 1534, 986);
    e->decode_minolta_rd175();
    auto at = [&](int row, int col) {
        return e->raw_image[static_cast<size_t>(row) * 1534 + static_cast<size_t>(col)];
    };
    struct expected_sample {
        int row, col, value;
    };
    // Samples from the plain boxes are doubled as well: irow 984 begins with 6888 mod 256 = 232
    // and is stored as 464.
    const expected_sample expected[] = {
        {1, 1, 0},      // irow 0, box 0: row 1, odd columns from p[col / 2]
        {1, 3, 2},      //
        {1, 2, 126},    // irow 82, box 1, interpolated: p[0] + p[2] = 62 + 64
        {0, 3, 126},    // the other row of the pair: p[1] x 2
        {0, 1, 126},    // after the loop, in the row it ended on: p[1] x 2
        {0, 1533, 118}, // and p[765] x 2 = ((574 + 765) mod 256) x 2
        {0, 0, 464},    // irow 984, box 12: row 0, even columns, p[0] = 6888 mod 256
        {984, 0, 184},  // irow 1476 becomes row 984
        {985, 0, 212},  // irow 1478 becomes row 985 and is interpolated over rows 985 and 984
        {984, 1, 214},  //
        {985, 1, 240},  // irow 1480 becomes row 985, odd columns
    };
    for (const expected_sample& s : expected)
        EXPECT_EQ(at(s.row, s.col), s.value) << s.row << "," << s.col;
    // 510 is 2 x 255, the largest doubled byte or sum of two bytes.
    EXPECT_EQ(e->white_level, 510u);
    EXPECT_EQ(e->data_error, 0);
}

} // namespace
} // namespace tolvex
