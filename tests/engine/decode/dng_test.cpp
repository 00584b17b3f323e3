// The DNG decoders: uncompressed rows of any width into the raw frame or the working image, and
// lossless-JPEG tiles (tables of offsets, one untiled stream, and a single tile stored by its own offset).
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/thread_pool.h"
#include "tests/engine/decoder_buffers.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/bit_packer.h"
#include "tests/support/byte_writer.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/sample_frames.h"

namespace tolvex {
namespace {

// A DNG frame: colours from the samples per pixel when there is no colour-filter array, where they are
// interleaved raw samples per site instead.
std::unique_ptr<c_tolvex_core> dng_engine(std::vector<uint8_t> bytes, int raw_width, int raw_height, uint32_t cfa,
                                          int samples_per_pixel, uint16_t order = 0x4949) {
    auto e = test::decoder_engine(std::move(bytes), raw_width, raw_height, cfa, cfa ? 3 : samples_per_pixel, order);
    e->dng_version = 0x1040000;
    e->tiff_samples = samples_per_pixel;
    e->raw_image_count = cfa ? static_cast<uint32_t>(samples_per_pixel) : 1;
    return e;
}

using test::stored_frame;

TEST(DecodeDngPacked, ReadsSixteenBitAndBitPackedRows) {
    auto frame = test::synthetic_frame(9, 4, 16);
    for (test::endian order : {test::endian::little, test::endian::big}) {
        test::byte_writer w(order);
        for (uint16_t s : frame)
            w.u16(s);
        auto e = dng_engine(w.take(), 9, 4, 0x94949494, 1, order == test::endian::little ? 0x4949 : 0x4D4D);
        e->bits_per_sample = 16;
        for (int i = 0; i < 0x10000; ++i)
            e->tone_curve[i] = static_cast<uint16_t>(0xFFFF - i);
        e->decode_dng_packed();
        for (size_t i = 0; i < frame.size(); ++i)
            ASSERT_EQ(e->raw_image[i], 0xFFFF - frame[i]);
    }
    // Twelve bits and an odd number of samples a row: every row starts on a fresh byte.
    auto twelve = test::synthetic_frame(9, 4, 12);
    test::packed_layout l;
    l.bits = 12;
    l.row_bytes = (9 * 12 + 7) / 8;
    auto e = dng_engine(test::pack_samples(twelve, 9, 4, l), 9, 4, 0x94949494, 1);
    e->bits_per_sample = 12;
    e->decode_dng_packed();
    EXPECT_EQ(stored_frame(*e), twelve);
    EXPECT_EQ(e->data_error, 0);
}

TEST(DecodeDngPacked, KeepsTheFirstOfInterleavedSamplesAndFillsPixels) {
    auto values = test::synthetic_frame(6 * 3, 3, 16);
    test::byte_writer w(test::endian::little);
    for (uint16_t s : values)
        w.u16(s);
    auto bytes = w.take();
    // Three samples per CFA site: only the first is kept.
    auto cfa = dng_engine(bytes, 6, 3, 0x94949494, 3);
    cfa->bits_per_sample = 16;
    cfa->decode_dng_packed();
    for (size_t i = 0; i < 18; ++i)
        ASSERT_EQ(cfa->raw_image[i], values[i * 3]);
    // Without a colour-filter array the three are the channels of a pixel.
    auto rgb = dng_engine(bytes, 6, 3, 0, 3);
    rgb->bits_per_sample = 16;
    rgb->decode_dng_packed();
    for (size_t i = 0; i < 18; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(rgb->image[i][c], values[i * 3 + static_cast<size_t>(c)]);
    // Seven samples per site still store only the four channels a pixel has.
    auto seven = dng_engine(std::vector<uint8_t>(6 * 3 * 7 * 2, 0x11), 6, 3, 0, 7);
    seven->colors = 4;
    test::allocate_decoder_buffers(*seven);
    seven->bits_per_sample = 16;
    seven->decode_dng_packed();
    EXPECT_EQ(seven->image[17][3], 0x1111);
}

TEST(DecodeDngPacked, StoresEachSiteFromItsOwnSampleOrNotAtAll) {
    // Site col of a row takes sample col x raw_image_count of its line, through the curve, while that
    // sample lies inside the line; the rest of the row keeps its zeros.
    struct packed_case {
        const char* what;
        int width, samples_per_pixel;
        uint32_t samples_per_site;
        bool reversed_curve;
    };
    const packed_case cases[] = {
        {"one sample a site, identity curve", 11, 1, 1, false},
        {"one sample a site through the curve", 11, 1, 1, true},
        {"every second sample, the line holding only half the sites", 11, 1, 2, true},
        {"every third of three samples", 7, 3, 3, false},
        {"a step of 0 repeats the first sample", 5, 2, 0, true},
    };
    for (const packed_case& c : cases) {
        const int rows = 3;
        const size_t count = static_cast<size_t>(c.width * c.samples_per_pixel);
        auto values = test::synthetic_frame(static_cast<int>(count), rows, 16);
        test::byte_writer w(test::endian::little);
        for (uint16_t v : values)
            w.u16(v);
        auto e = dng_engine(w.take(), c.width, rows, 0x94949494, c.samples_per_pixel);
        e->raw_image_count = c.samples_per_site;
        e->bits_per_sample = 16;
        if (c.reversed_curve)
            for (int i = 0; i < 0x10000; ++i)
                e->tone_curve[i] = static_cast<uint16_t>(0xFFFF - i);
        e->decode_dng_packed();
        for (size_t r = 0; r < rows; ++r)
            for (size_t col = 0; col < static_cast<size_t>(c.width); ++col) {
                const size_t at = col * c.samples_per_site;
                // Sites past the samples a row holds get none.
                const uint16_t sample = at < count ? values[r * count + at] : 0;
                const uint16_t expected = at >= count ? 0 : c.reversed_curve ? 0xFFFF - sample : sample;
                ASSERT_EQ(e->raw_image[r * static_cast<size_t>(c.width) + col], expected) << c.what << " " << col;
            }
    }
}

// A tiled lossless DNG: table of tile offsets at the start (little-endian), then one stream per tile.
// Tiles cover the frame in rows of tiles; samples outside the frame are coded as zero.
struct tiled_file {
    std::vector<uint8_t> bytes;
    size_t first_stream = 0;
};

// Each coded line may hold several rows of its tile.
tiled_file dng_tiles(const std::vector<uint16_t>& frame, int raw_width, int raw_height, int tile_width, int tile_length,
                     int components, bool with_table = true, int rows_per_line = 1) {
    int across = (raw_width + tile_width - 1) / tile_width, down = (raw_height + tile_length - 1) / tile_length;
    test::byte_writer w(test::endian::little);
    if (with_table)
        w.fill(4 * static_cast<size_t>(across * down));
    tiled_file out;
    out.first_stream = w.size();
    test::ljpeg_settings s;
    s.components = components;
    s.table_of = {0, 1, 1, 1};
    for (int t = 0; t < across * down; ++t) {
        std::vector<uint16_t> tile;
        for (int r = 0; r < tile_length; ++r)
            for (int c = 0; c < tile_width; ++c) {
                int row = t / across * tile_length + r, col = t % across * tile_width + c;
                tile.push_back(row < raw_height && col < raw_width ? frame[static_cast<size_t>(row * raw_width + col)]
                                                                   : 0);
            }
        if (with_table)
            w.patch_u32(4 * static_cast<size_t>(t), static_cast<uint32_t>(w.size()));
        w.raw(
            test::encode_lossless_jpeg(tile, tile_width * rows_per_line / components, tile_length / rows_per_line, s));
    }
    out.bytes = w.take();
    return out;
}

TEST(DecodeDngLossless, DecodesTiledAndUntiledStreams) {
    struct tile_case {
        const char* what;
        int raw_width, raw_height, tile_width, tile_length;
        bool tiled;
        int rows_per_line = 1;
    };
    const tile_case cases[] = {
        {"tiles past the right and bottom edges", 20, 12, 8, 8, true},
        {"tiles that fit exactly", 16, 8, 8, 4, true},
        {"one untiled stream", 14, 6, 14, 6, false},
        {"one tile covering the frame, through a table", 14, 6, 16, 8, true},
        {"coded lines twice as wide as a tile, each filling two of its rows", 20, 12, 8, 8, true, 2},
    };
    for (const tile_case& c : cases) {
        auto frame = test::synthetic_frame(c.raw_width, c.raw_height, 14, static_cast<uint32_t>(c.raw_width));
        auto file =
            dng_tiles(frame, c.raw_width, c.raw_height, c.tile_width, c.tile_length, 2, c.tiled, c.rows_per_line);
        auto e = dng_engine(file.bytes, c.raw_width, c.raw_height, 0x94949494, 1);
        e->tile_width = c.tiled ? static_cast<uint32_t>(c.tile_width) : 0x7FFFFFFF;
        e->tile_length = c.tiled ? static_cast<uint32_t>(c.tile_length) : 0x7FFFFFFF;
        e->decode_dng_lossless();
        EXPECT_EQ(stored_frame(*e), frame) << c.what;
        EXPECT_EQ(e->data_error, 0) << c.what;
    }
}

TEST(DecodeDngLossless, DecodesASingleTileStoredByItsOwnOffset) {
    // A TileOffsets tag with one entry gives the tile's offset itself, so the file stands at the stream
    // rather than at a table; the tile is decoded all the same.
    auto frame = test::synthetic_frame(20, 10, 12);
    auto file = dng_tiles(frame, 20, 10, 32, 16, 2, false);
    test::byte_writer w;
    w.fill(40, 0xAB).raw(file.bytes);
    auto e = dng_engine(w.take(), 20, 10, 0x94949494, 1);
    e->tile_width = 32;
    e->tile_length = 16;
    e->raw_data_offset = 40;
    e->seek_file(40);
    e->decode_dng_lossless();
    EXPECT_EQ(stored_frame(*e), frame);
}

TEST(DecodeDngLossless, FillsPixelsOfLinearFiles) {
    // Three colour samples per pixel, interleaved as the three components of one stream.
    const int w = 6, h = 4;
    auto values = test::synthetic_frame(w * 3, h, 12);
    test::ljpeg_settings s;
    s.components = 3;
    s.table_of = {0, 1, 1};
    auto e = dng_engine(test::encode_lossless_jpeg(values, w, h, s), w, h, 0, 3);
    e->tile_width = e->tile_length = 0x7FFFFFFF;
    e->decode_dng_lossless();
    for (size_t i = 0; i < static_cast<size_t>(w * h); ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(e->image[i][c], values[i * 3 + static_cast<size_t>(c)]) << i;
}

TEST(DecodeDngLossless, StopsAtAStreamThatDoesNotRead) {
    // The second tile's offset points at nothing: the first tile is kept, the rest stays zero.
    auto frame = test::synthetic_frame(16, 4, 12);
    auto file = dng_tiles(frame, 16, 4, 8, 4, 2);
    file.bytes[4] = 0xF0;
    file.bytes[5] = 0xFF;
    auto e = dng_engine(file.bytes, 16, 4, 0x94949494, 1);
    e->tile_width = 8;
    e->tile_length = 4;
    e->decode_dng_lossless();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 16; ++c)
            ASSERT_EQ(e->raw_image[static_cast<size_t>(r * 16 + c)],
                      c < 8 ? frame[static_cast<size_t>(r * 16 + c)] : 0);
}

TEST(DecodeDngLossless, TilesOnThreadsLeaveWhatTheWalkLeaves) {
    // Decoded on a pool, the frame and everything the engine keeps of its reading (file position, bit reader,
    // stuffing, data errors) are those of the walk one tile after another, including where the walk stops
    // early and where a tile's lines run into the tile below it, which only the walk's order decides.
    auto frame = test::synthetic_frame(24, 16, 12, 5);
    const auto tiles = dng_tiles(frame, 24, 16, 8, 8, 2);
    struct tile_case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, c_tolvex_core&)> arrange;
    };
    const tile_case cases[] = {
        {"a grid of six tiles", [](std::vector<uint8_t>&, c_tolvex_core&) {}},
        {"the fourth offset pointing at nothing",
         [](std::vector<uint8_t>& b, c_tolvex_core&) { b[12] = 0xF0, b[13] = 0xFF, b[14] = 0, b[15] = 0; }},
        {"the first offset pointing at nothing", [](std::vector<uint8_t>& b, c_tolvex_core&) { b[0] = 1, b[1] = 0; }},
        {"tiles of 8 lines declared 4 high", [](std::vector<uint8_t>&, c_tolvex_core& e) { e.tile_length = 4; }},
        {"damaged data in one tile",
         [](std::vector<uint8_t>& b, c_tolvex_core&) {
             for (size_t i = b.size() / 2; i < b.size() / 2 + 6; ++i)
                 b[i] = 0xFF;
         }},
    };
    thread_pool pool(3);
    for (const tile_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<c_tolvex_core> decoded[2];
        for (int pooled = 0; pooled < 2; ++pooled) {
            std::vector<uint8_t> bytes = tiles.bytes;
            auto e = dng_engine({}, 24, 16, 0x94949494, 1);
            e->tile_width = 8;
            e->tile_length = 8;
            c.arrange(bytes, *e);
            e->file = io::input_stream::from_bytes(bytes);
            e->pool = pooled ? &pool : nullptr;
            e->decode_dng_lossless();
            decoded[pooled] = std::move(e);
        }
        const c_tolvex_core &walk = *decoded[0], &together = *decoded[1];
        EXPECT_EQ(stored_frame(together), stored_frame(walk));
        EXPECT_EQ(together.tell_file(), walk.tell_file());
        EXPECT_EQ(together.bit_count, walk.bit_count);
        EXPECT_EQ(together.bit_buffer, walk.bit_buffer);
        EXPECT_EQ(together.marker_flag, walk.marker_flag);
        EXPECT_EQ(together.jpeg_stuffing, walk.jpeg_stuffing);
        EXPECT_EQ(together.data_error, walk.data_error);
        EXPECT_EQ(together.data_units, walk.data_units);
        EXPECT_EQ(together.data_units_done, walk.data_units_done);
        EXPECT_EQ(together.data_units_held, walk.data_units_held);
        EXPECT_EQ(together.data_ran_out, walk.data_ran_out);
    }
}

} // namespace
} // namespace tolvex
