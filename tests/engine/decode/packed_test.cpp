// The bit-packed decoders against the packer's frames: row geometry, refill units, fields, filler
// bytes and swapped columns of the generic one, and the two ten-bit group layouts.
#include <gtest/gtest.h>

#include "tests/engine/decoder_buffers.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/bit_packer.h"
#include "tests/support/sample_frames.h"

namespace tolvex {
namespace {

// A frame engine whose sample data starts at offset, the file positioned there; width counts samples.
std::unique_ptr<c_tolvex_core> packed_engine(std::vector<uint8_t> bytes, int raw_width, int raw_height, int width,
                                             uint32_t offset = 0, uint16_t order = 0x4949) {
    auto e = test::decoder_engine(std::move(bytes), raw_width, raw_height, 0x94949494, 3, order);
    e->width = static_cast<uint16_t>(width);
    e->raw_data_offset = offset;
    e->seek_file(offset);
    return e;
}

// The first samples_per_row samples of every stored row.
std::vector<uint16_t> stored_rows(const c_tolvex_core& e, int samples_per_row) {
    std::vector<uint16_t> out;
    for (int r = 0; r < e.raw_height; ++r)
        out.insert(out.end(), e.raw_image.get() + r * e.raw_width,
                   e.raw_image.get() + r * e.raw_width + samples_per_row);
    return out;
}

struct packed_case {
    const char* what;
    int bits, raw_width, width, rows;
    uint32_t flags;
    int compression;
};

TEST(DecodePacked, ReadsEveryLayoutOfTheFlagWord) {
    const packed_case cases[] = {
        {"12 bits, raw_width counts bytes", 12, 30, 20, 6, 0, 0},
        {"12 bits, raw_width counts samples", 12, 20, 20, 6, 0, 0},
        {"10 bits with two padding bits a row", 10, 9, 7, 5, 0, 0},
        {"14 bits in 16-bit units", 14, 28, 16, 5, 0x08, 0},
        {"14 bits in 24-bit units", 14, 28, 16, 5, 0x10, 0},
        {"12 bits in 32-bit units, swapped pairs", 12, 30, 20, 4, 0x58, 0},
        {"adjacent samples swapped", 12, 30, 20, 3, 0x40, 0},
        {"interlaced, one stream", 12, 30, 20, 7, 0x02, 0},
        {"second field at half the file", 12, 30, 20, 7, 0x1E, 0},
        {"second field at a 2048-byte boundary", 12, 30, 20, 9, 0x06, 1},
        {"a filler byte after every ten samples", 12, 30, 20, 4, 0x01, 0},
        {"filler bytes and 16-bit units", 10, 25, 20, 3, 0x09, 0},
        {"16 bits", 16, 40, 20, 3, 0, 0},
    };
    for (const packed_case& c : cases) {
        const int64_t row_bytes_all =
            int64_t{c.raw_width} * 8 >= int64_t{c.width} * c.bits ? c.raw_width : c.raw_width * c.bits / 8;
        const int samples =
            int64_t{c.raw_width} * 8 >= int64_t{c.width} * c.bits ? c.raw_width * 8 / c.bits : c.raw_width;
        auto frame = test::synthetic_frame(samples, c.rows, c.bits, static_cast<uint32_t>(c.bits + c.flags));
        test::packed_layout l;
        l.bits = c.bits;
        l.unit = 8 + static_cast<int>(c.flags & 0x18);
        l.row_bytes = static_cast<size_t>(row_bytes_all);
        l.filler = c.flags & 1;
        l.fields = c.flags & 2;
        l.column_xor = c.flags >> 6;
        const uint32_t offset = c.compression ? 100 : 0;
        const size_t half = (static_cast<size_t>(c.rows) + 1) / 2;
        const size_t field_bytes = half * (c.flags & 1 ? l.row_bytes * 16 / 15 : l.row_bytes);
        if ((c.flags & 6) == 6) {
            if (c.compression) {
                l.second_field_offset = (field_bytes + 2047) / 2048 * 2048;
            } else {
                l.second_field_offset = (field_bytes + 16) / 4 * 4;
                l.total_size = 2 * l.second_field_offset;
            }
        }
        std::vector<uint8_t> bytes(offset, 0xEE);
        auto packed = test::pack_samples(frame, samples, c.rows, l);
        bytes.insert(bytes.end(), packed.begin(), packed.end());
        auto e = packed_engine(bytes, c.raw_width, c.rows, c.width, offset);
        e->bits_per_sample = c.bits;
        e->decoder_flags = c.flags;
        e->compression = c.compression;
        e->decode_packed();
        EXPECT_EQ(stored_rows(*e, samples), frame) << c.what;
        EXPECT_EQ(e->data_error, 0) << c.what;
    }
}

TEST(DecodePacked, LongRowsOfNineToFourteenBitsInEveryUnit) {
    // Rows long enough to be read eight samples at a time where the processor can, with a tail after the
    // whole groups; padding of a few bits a row makes every other row start off a byte, read sample by sample.
    for (int bits = 9; bits <= 14; ++bits)
        for (uint32_t unit_flags : {0u, 0x08u, 0x18u}) {
            const int raw_width = 8 * bits + 3, samples = raw_width * 8 / bits, rows = 5;
            auto frame = test::synthetic_frame(samples, rows, bits, static_cast<uint32_t>(bits * 7 + unit_flags));
            // Full-scale values at the ends of a group catch a shift or mask of one bit too many.
            frame[7] = static_cast<uint16_t>((1 << bits) - 1);
            frame[8] = 0;
            test::packed_layout l;
            l.bits = bits;
            l.unit = 8 + static_cast<int>(unit_flags);
            l.row_bytes = static_cast<size_t>(raw_width);
            auto e = packed_engine(test::pack_samples(frame, samples, rows, l), raw_width, rows, samples);
            e->bits_per_sample = bits;
            e->decoder_flags = unit_flags;
            e->decode_packed();
            EXPECT_EQ(stored_rows(*e, samples), frame) << bits << " bits, flags " << unit_flags;
        }
}

TEST(DecodePacked, SixteenBitUnitsTakeTheirBytesLittleEndian) {
    // 0x34 0x12 is the group 0x1234: a 12-bit sample reads 0x123, the next starts with the 4.
    auto e = packed_engine({0x34, 0x12, 0x78, 0x56}, 2, 1, 2);
    e->bits_per_sample = 12;
    e->decoder_flags = 0x08;
    e->decode_packed();
    EXPECT_EQ(e->raw_image[0], 0x123);
    EXPECT_EQ(e->raw_image[1], 0x456);
}

TEST(DecodePacked, ChecksFillerBytesOnlyInTheVisibleColumns) {
    // Twenty 12-bit samples a row with a filler after every ten; the second filler of the row follows
    // column 19. Columns from 10 on are visible only when width reaches them.
    auto frame = test::synthetic_frame(20, 2, 12);
    test::packed_layout l;
    l.bits = 12;
    l.row_bytes = 30;
    l.filler = true;
    auto bytes = test::pack_samples(frame, 20, 2, l);
    ASSERT_EQ(bytes.size(), 64u);
    bytes[31] = 0x5A; // the filler after column 19 of row 0
    for (int width : {20, 12}) {
        auto e = packed_engine(bytes, 30, 2, width);
        e->bits_per_sample = 12;
        e->decoder_flags = 0x01;
        e->decode_packed();
        EXPECT_EQ(stored_rows(*e, 20), frame) << width;
        EXPECT_EQ(e->data_error, width == 20 ? 1 : 0) << width;
    }
}

TEST(DecodePacked, StaysInsideRawImageForAnyFlagsAndWidths) {
    // Column XORs far beyond the row and samples narrower than a byte write nowhere outside the buffer;
    // widths the 64-bit buffer cannot hold read nothing.
    for (uint32_t flags : {0u, 0x40u << 10, 0x3FFFFFC0u, 0x1Fu})
        for (int bits : {1, 3, 12, 33, 0}) {
            auto e = packed_engine(std::vector<uint8_t>(64, 0xA5), 5, 3, 40, 0);
            e->bits_per_sample = bits;
            e->decoder_flags = flags;
            e->decode_packed();
        }
}

TEST(DecodeNokia10bit, ReversesGroupsOfFourBytesInLittleEndianFiles) {
    auto frame = test::synthetic_frame(16, 3, 10);
    for (uint16_t order : {uint16_t{0x4949}, uint16_t{0x4D4D}}) {
        auto e = packed_engine(test::pack_ten_bit_groups(frame, 16, 3, order == 0x4949), 16, 3, 16, 0, order);
        e->decode_nokia_10bit();
        EXPECT_EQ(stored_rows(*e, 16), frame) << std::hex << order;
        EXPECT_EQ(e->white_level, 1023u);
        EXPECT_EQ(e->data_error, 0);
    }
    // A width that is not a multiple of four stops at the row's end; a short file is signalled.
    auto e = packed_engine(std::vector<uint8_t>(20, 0xFF), 7, 3, 7, 0, 0x4D4D);
    e->decode_nokia_10bit();
    EXPECT_EQ(e->raw_image[6], 1023);
    EXPECT_EQ(e->raw_image[7], 1023);
    EXPECT_EQ(e->data_error, 1);
}

TEST(DecodeRollei, SplitsEveryGroupBetweenTheTwoPartsOfTheFrame) {
    auto frame = test::synthetic_frame(16, 5, 10);
    auto bytes = test::pack_rollei_groups(frame);
    // A file longer than the frame needs: the extra groups are not stored anywhere.
    bytes.resize(bytes.size() + 35, 0x77);
    auto e = packed_engine(bytes, 16, 5, 16);
    e->decode_rollei();
    EXPECT_EQ(stored_rows(*e, 16), frame);
    EXPECT_EQ(e->white_level, 0x3FFu);
    EXPECT_TRUE(std::all_of(e->raw_image.get() + 80, e->raw_image.get() + 16 * 12, [](uint16_t v) { return v == 0; }));
}

} // namespace
} // namespace tolvex
