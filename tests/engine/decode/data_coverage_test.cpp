// How much of its data a cut-short file held, for every way a decoder reads: plain reads of fixed-size rows,
// blocks read ahead, the packed reader of the mapped bytes, the bit reader running dry, and the
// variable-length codings that count their lines and rows (memory-fed, lossless-JPEG, CRW and 64-bit
// readers). Each file is the decoder's tables followed by its coded data, so that cutting it leaves that
// share of the data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tests/engine/decoder_buffers.h"
#include "tests/support/bit_packer.h"
#include "tests/support/byte_writer.h"
#include "tests/support/crw_encoder.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/nikon_encoder.h"
#include "tests/support/panasonic_encoder.h"
#include "tests/support/pentax_encoder.h"
#include "tests/support/phase_one_encoder.h"
#include "tests/support/sony_encoder.h"

namespace tolvex {
namespace {

using test::endian;

constexpr int width = 64, height = 320;

struct coverage_case {
    const char* name;
    // The decoder's tables and headers, kept whole; then the coded data, which the test cuts.
    std::vector<uint8_t> tables, data;
    int raw_width = width;
    int raw_height = height;
    // Fields identification would have set, on an engine whose file starts with the tables.
    std::function<void(c_tolvex_core&)> setup;
    void (c_tolvex_core::*decode)();
    // Readers of blocks count a block the file holds part of as held.
    double tolerance = 0.02;
};

// Noise of the same spread everywhere, so that every row of a variable-length coding costs about as
// many bytes as any other and the share of rows decoded is the share of bytes held.
std::vector<uint16_t> even_noise(int columns, int rows, int bits) {
    std::vector<uint16_t> frame(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    uint32_t state = 12345;
    for (uint16_t& v : frame) {
        state = state * 1103515245u + 12345u;
        v = static_cast<uint16_t>((1 << (bits - 1)) + static_cast<int>(state >> 16 & 511) - 256);
    }
    return frame;
}

std::vector<uint8_t> little_words(const std::vector<uint16_t>& values) {
    test::byte_writer w(endian::little);
    for (uint16_t v : values)
        w.u16(v);
    return w.take();
}

std::vector<coverage_case> cases() {
    const auto frame = even_noise(width, height, 12);
    std::vector<coverage_case> list;
    auto data_after_tables = [](c_tolvex_core& e, size_t tables) { e.raw_data_offset = static_cast<uint32_t>(tables); };

    list.push_back(
        {"16-bit words, one read", {}, little_words(frame), width, height, nullptr, &c_tolvex_core::decode_unpacked});
    test::packed_layout by_rows;
    by_rows.row_bytes = width * 12 / 8;
    list.push_back({"packed rows of the mapped bytes",
                    {},
                    test::pack_samples(frame, width, height, by_rows),
                    width,
                    height,
                    [](c_tolvex_core& e) { e.bits_per_sample = 12; },
                    &c_tolvex_core::decode_packed});
    test::packed_layout with_fillers = by_rows;
    with_fillers.filler = true;
    list.push_back({"packed bytes with fillers",
                    {},
                    test::pack_samples(frame, width, height, with_fillers),
                    width,
                    height,
                    [](c_tolvex_core& e) {
                        e.bits_per_sample = 12;
                        e.decoder_flags = 1;
                    },
                    &c_tolvex_core::decode_packed});
    test::packed_layout dng_rows;
    dng_rows.row_bytes = width * 12 / 8;
    list.push_back({"DNG rows through the bit reader",
                    {},
                    test::pack_samples(frame, width, height, dng_rows),
                    width,
                    height,
                    [](c_tolvex_core& e) {
                        e.bits_per_sample = 12;
                        e.tiff_samples = 1;
                        e.raw_image_count = 1;
                    },
                    &c_tolvex_core::decode_dng_packed});

    // Panasonic blocks are 16 KiB, read ahead of the rows that use them: a frame of many blocks.
    const int rw2_width = 70, rw2_height = 1600;
    list.push_back({"blocks read ahead",
                    {},
                    test::panasonic_encode(even_noise(rw2_width, rw2_height, 12), rw2_width, rw2_height).bytes,
                    rw2_width,
                    rw2_height,
                    [](c_tolvex_core& e) { e.decoder_flags = 0x2008; },
                    &c_tolvex_core::decode_panasonic});
    list.back().tolerance = 0.01 + 0x4000 / static_cast<double>(list.back().data.size());
    list.push_back({"rows of blocks",
                    {},
                    test::arw2_encode(even_noise(width, height, 11), width, height).bytes,
                    width,
                    height,
                    nullptr,
                    &c_tolvex_core::decode_sony_arw2});

    test::ljpeg_settings two_components;
    two_components.precision = 12;
    two_components.components = 2;
    list.push_back({"lossless JPEG lines",
                    {},
                    test::encode_lossless_jpeg(frame, width / 2, height, two_components),
                    width,
                    height,
                    nullptr,
                    &c_tolvex_core::decode_lossless_jpeg});

    test::nikon_meta meta;
    const uint16_t seeds[2][2] = {{2048, 2048}, {2048, 2048}};
    std::memcpy(meta.seeds, seeds, sizeof seeds);
    const std::vector<uint8_t> nikon_tables = test::nikon_meta_block(meta, endian::little);
    list.push_back({"memory-fed rows", nikon_tables, test::nikon_encode(frame, width, height, seeds, 2).bytes, width,
                    height,
                    [n = nikon_tables.size(), data_after_tables](c_tolvex_core& e) {
                        e.bits_per_sample = 12;
                        data_after_tables(e, n);
                    },
                    &c_tolvex_core::decode_nikon_compressed});
    auto pentax = test::pentax_encode(frame, width, height, endian::big);
    list.push_back({"memory-fed rows of a table in the maker data", pentax.maker_data, pentax.bytes, width, height,
                    [n = pentax.maker_data.size(), data_after_tables](c_tolvex_core& e) {
                        e.byte_order = 0x4D4D;
                        e.bits_per_sample = 12;
                        data_after_tables(e, n);
                    },
                    &c_tolvex_core::decode_pentax_huffman});
    list.push_back({"memory-fed columns",
                    {},
                    test::arw_encode(frame, width, height),
                    width,
                    height,
                    nullptr,
                    &c_tolvex_core::decode_sony_arw});

    // CRW: the container header and the zero bytes before the coded blocks are the tables here.
    const std::vector<uint16_t> ten_bit = even_noise(width, height, 10);
    std::vector<uint8_t> crw = test::encode_crw_raw_data(ten_bit, width, height, {0, false});
    std::vector<uint8_t> crw_head(test::crw_raw_data_offset, 0);
    crw_head.insert(crw_head.end(), crw.begin(), crw.begin() + 514);
    list.push_back({"CRW blocks", crw_head, std::vector<uint8_t>(crw.begin() + 514, crw.end()), width, height,
                    [](c_tolvex_core& e) { e.white_level = 4095; }, &c_tolvex_core::decode_canon_crw});
    list.back().tolerance = 0.01 + 8.0 / height; // bands of eight rows

    // Phase One: the row-offset table before the rows, so that a cut takes rows only.
    std::vector<std::vector<uint16_t>> rows;
    for (int r = 0; r < height; ++r)
        rows.emplace_back(frame.begin() + r * width, frame.begin() + (r + 1) * width);
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> coded = test::phase_one_compress(rows, endian::little, offsets);
    test::byte_writer table(endian::little);
    for (uint32_t o : offsets)
        table.u32(o);
    const std::vector<uint8_t> phase_one_tables = table.take();
    list.push_back({"rows of the 64-bit reader", phase_one_tables, coded, width, height,
                    [n = phase_one_tables.size(), data_after_tables](c_tolvex_core& e) {
                        e.strip_table_offset = 0;
                        data_after_tables(e, n);
                    },
                    &c_tolvex_core::decode_phase_one_compressed});
    return list;
}

// Runs the case's decoder over its tables and the first kept share of its data, as the open runs it.
double share_held(const coverage_case& c, double kept) {
    std::vector<uint8_t> bytes = c.tables;
    bytes.insert(bytes.end(), c.data.begin(),
                 c.data.begin() + static_cast<ptrdiff_t>(std::floor(c.data.size() * kept)));
    auto e = test::decoder_engine(std::move(bytes), c.raw_width, c.raw_height);
    e->raw_data_offset = static_cast<uint32_t>(c.tables.size());
    if (c.setup)
        c.setup(*e);
    e->seek_file(e->raw_data_offset);
    e->begin_data_measure();
    (e.get()->*c.decode)();
    return e->data_present();
}

TEST(DataCoverage, IsTheShareOfTheDataTheCutFileStillHolds) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(share_held(c, 1.0), 1.0);
        for (double kept : {0.8, 0.59, 0.25, 0.0}) {
            SCOPED_TRACE(kept);
            EXPECT_NEAR(share_held(c, kept), kept, c.tolerance);
        }
    }
}

} // namespace
} // namespace tolvex
