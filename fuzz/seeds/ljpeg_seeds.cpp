// Seeds for the lossless-JPEG target: streams of every component count and predictor with restarts,
// a sliced Canon frame, reduced-resolution blocks, and tiled and single-tile DNG files, each behind
// the 24-byte prefix that sets up the engine for it.
#include "fuzz/seeds/seed_registry.h"
#include "tests/support/byte_writer.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/sample_frames.h"

namespace tolvex::fuzz {
namespace {

struct setup {
    uint8_t mode = 0;
    uint16_t raw_width = 32, raw_height = 16;
    uint8_t slices = 0;
    uint16_t slice = 0, last_slice = 0;
    uint8_t flags = 8; // a colour-filter array
    uint8_t samples = 1 | 1 << 2;
    uint8_t tiles = 0; // untiled
};

std::vector<uint8_t> with_prefix(const setup& s, const std::vector<uint8_t>& file) {
    test::byte_writer w(test::endian::little);
    w.u8(0xFF).u8(s.mode).u16(static_cast<uint16_t>(s.raw_width - 1)).u16(static_cast<uint16_t>(s.raw_height - 1));
    w.u8(0).u8(0).u8(s.slices).u16(s.slice).u16(s.last_slice).u8(s.flags).u8(s.samples).u8(s.tiles);
    w.u8(0).u8(0x15).u8(0).u8(0).u8(0).fill(3);
    w.raw(file);
    return w.take();
}

seed_list ljpeg_seeds() {
    seed_list seeds;
    for (int components = 1; components <= 4; ++components)
        for (int predictor : {1, 4, 7}) {
            test::ljpeg_settings s;
            s.components = components;
            s.predictor = predictor;
            s.precision = 10 + components;
            s.restart_interval = predictor == 4 ? 16 : 0;
            s.spare_byte_after_frame = components == 1;
            s.table_of = {0, 1, 1, 1};
            auto samples = test::synthetic_frame(8 * components, 6, s.precision, static_cast<uint32_t>(components));
            setup p;
            p.raw_width = static_cast<uint16_t>(8 * components);
            seeds.push_back(with_prefix(p, test::encode_lossless_jpeg(samples, 8, 6, s)));
        }

    // A Canon frame in three slices, two components a column.
    const uint16_t slices[3] = {2, 24, 16};
    auto frame = test::synthetic_frame(64, 12, 14);
    test::ljpeg_settings two;
    two.components = 2;
    two.table_of = {0, 1};
    setup sliced;
    sliced.mode = 1;
    sliced.raw_width = 64;
    sliced.raw_height = 12;
    sliced.slices = 2;
    sliced.slice = 24;
    sliced.last_slice = 16;
    seeds.push_back(
        with_prefix(sliced, test::encode_lossless_jpeg(test::canon_slice_order(frame, 64, 12, slices), 32, 12, two)));

    // Reduced-resolution blocks of 2 x 1 and 2 x 2.
    for (int subsampling : {1, 3}) {
        test::canon_sraw_planes planes;
        planes.width = 16;
        planes.height = 8;
        planes.subsampling = subsampling;
        planes.luma = test::synthetic_frame(16, 8, 14);
        planes.cb.assign(static_cast<size_t>(planes.block_rows() * 8), 0x4100);
        planes.cr.assign(static_cast<size_t>(planes.block_rows() * 8), 0x3F00);
        const uint16_t none[3] = {};
        auto blocks = test::canon_sraw_order(planes, 16, none);
        test::ljpeg_settings s;
        s.precision = 15;
        s.components = 3;
        s.h0 = 2;
        s.v0 = subsampling == 3 ? 2 : 1;
        s.table_of = {0, 1, 1};
        const int per_line = 8 * (3 + subsampling) / s.v0;
        setup p;
        p.mode = 2;
        p.raw_width = 16;
        p.raw_height = 8;
        p.flags = 0;
        seeds.push_back(with_prefix(
            p, test::encode_lossless_jpeg(blocks, 8 / s.v0, static_cast<int>(blocks.size()) / per_line, s)));
    }

    // DNG: four 16 x 16 tiles behind a table of offsets, and one tile stored by its own offset.
    test::ljpeg_settings tile;
    tile.components = 2;
    tile.table_of = {0, 1};
    test::byte_writer dng(test::endian::little);
    dng.fill(16);
    for (int t = 0; t < 4; ++t) {
        dng.patch_u32(static_cast<size_t>(4 * t), static_cast<uint32_t>(dng.size()));
        dng.raw(test::encode_lossless_jpeg(test::synthetic_frame(16, 16, 12, static_cast<uint32_t>(t)), 8, 16, tile));
    }
    setup tiled;
    tiled.mode = 3;
    tiled.flags = 8 | 2;
    tiled.tiles = 4 | 4 << 3;
    seeds.push_back(with_prefix(tiled, dng.take()));
    tiled.tiles = 5 | 5 << 3;
    seeds.push_back(with_prefix(tiled, test::encode_lossless_jpeg(test::synthetic_frame(64, 64, 12), 32, 64, tile)));
    return seeds;
}

seed_generator registered("ljpeg_fuzz", ljpeg_seeds);

} // namespace
} // namespace tolvex::fuzz
