// Seeds for the uncompressed and packed decoders: a small file in each decoder's layout, written by the
// packers and layout writers, behind the 32-byte prefix that picks the decoder and sets the engine.
#include "fuzz/seeds/seed_registry.h"
#include "tests/support/bit_packer.h"
#include "tests/support/byte_writer.h"
#include "tests/support/raw_layouts.h"
#include "tests/support/sample_frames.h"

namespace tolvex::fuzz {
namespace {

// The seeds below fill this by position: {1, 40, 8, 40, 8} sets the decoder, the raw size and the
// visible size, and leaves the rest at their defaults. Reordering the members would silently
// change them.
struct setup {
    uint8_t decoder;
    uint16_t raw_width, raw_height, width, height;
    uint8_t bits = 14; // bits_per_sample + 2
    uint32_t flags = 0;
    uint8_t samples = 1 << 1;
    uint8_t cfa = 1; // 0x94949494, three colours
    uint32_t white = 0xFFFF;
};

// The three statements write 6, 10 and 16 bytes, which makes the 32; a field added or resized here
// shifts the file behind it. Sizes are stored less one, so 40 is written as 39, and a size of 0
// would wrap to 65535.
std::vector<uint8_t> with_prefix(const setup& s, const std::vector<uint8_t>& file) {
    test::byte_writer w(test::endian::little);
    w.u8(0xFF).u8(s.decoder).u16(static_cast<uint16_t>(s.raw_width - 1)).u16(static_cast<uint16_t>(s.raw_height - 1));
    w.u16(static_cast<uint16_t>(s.width - 1)).u16(static_cast<uint16_t>(s.height - 1)).u8(0).u8(s.bits).u32(s.flags);
    w.u8(s.samples).u8(0).u16(4).u8(0).u8(s.cfa).u16(0).u8(1).u16(0).u32(s.white).u8(0);
    w.raw(file);
    return w.take();
}

std::vector<uint8_t> words(const std::vector<uint16_t>& samples) {
    test::byte_writer w(test::endian::little);
    for (uint16_t s : samples)
        w.u16(s);
    return w.take();
}

seed_list raw_decoders_seeds() {
    seed_list seeds;
    auto frame12 = test::synthetic_frame(40, 8, 12);
    auto frame16 = test::synthetic_frame(40, 8, 16);
    seeds.push_back(with_prefix({1, 40, 8, 40, 8}, words(frame16)));
    // Each value drives both the packer's layout and the flags in the prefix, so the packed bytes
    // match what the prefix announces.
    for (uint32_t flags : {0u, 0x08u, 0x58u, 0x1Eu, 0x01u}) {
        test::packed_layout l;
        // Bits 3 and 4 add to a base of 8: 0x08 gives a unit of 16, while 0x58 and 0x1E give 32.
        l.unit = 8 + static_cast<int>(flags & 0x18);
        l.row_bytes = 60;
        l.filler = flags & 1;
        l.fields = flags & 2;
        l.column_xor = flags >> 6;
        // Only 0x1E has both bits. Four rows of 60 bytes take 240, so the first field ends before
        // 256 and the second ends at 496, within the 512.
        if ((flags & 6) == 6) {
            l.second_field_offset = 256;
            l.total_size = 512;
        }
        // The raw width is 60 here, the bytes in a row of 40 samples at 12 bits, while the visible
        // width stays 40.
        setup s{2, 60, 8, 40, 8};
        s.flags = flags;
        seeds.push_back(with_prefix(s, test::pack_samples(frame12, 40, 8, l)));
    }
    // One byte per sample. The factor 37 is odd, so the cast to a byte runs through all 256 values
    // before repeating.
    std::vector<uint8_t> bytes(40 * 8);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37);
    seeds.push_back(with_prefix({3, 40, 8, 40, 8}, bytes));
    seeds.push_back(
        with_prefix({4, 48, 8, 48, 8}, test::pack_ten_bit_groups(test::synthetic_frame(48, 8, 10), 48, 8, true)));
    seeds.push_back(with_prefix({5, 40, 8, 40, 8}, words(frame16)));
    setup twelve{5, 40, 8, 40, 8};
    twelve.bits = 14;
    test::packed_layout dng;
    dng.row_bytes = 60;
    seeds.push_back(with_prefix(twelve, test::pack_samples(frame12, 40, 8, dng)));
    // Leaf: a table of two tiles of four rows, then the rows.
    test::byte_writer leaf(test::endian::little);
    // The table itself takes 8 bytes, so the first tile starts at 8 and the second at 328, after
    // four rows of 40 two-byte samples.
    leaf.u32(8).u32(8 + 40 * 4 * 2);
    leaf.raw(words(frame16));
    setup leaf_setup{6, 40, 8, 40, 8};
    seeds.push_back(with_prefix(leaf_setup, leaf.take()));
    // Sinar: four shots behind their offsets.
    test::byte_writer sinar(test::endian::little);
    // The four offsets fill 16 bytes and a shot is 40 * 8 * 2 = 640 bytes, so the shots start at
    // 16, 656, 1296 and 1936.
    for (uint32_t shot = 0; shot < 4; ++shot)
        sinar.u32(16 + shot * 640);
    for (int shot = 0; shot < 4; ++shot)
        sinar.raw(words(frame16));
    // The visible size is two less than the raw size each way, unlike in the other seeds with a 40
    // x 8 raw frame.
    seeds.push_back(with_prefix({7, 40, 8, 38, 6}, sinar.take()));
    setup rgb{8, 40, 8, 40, 8};
    rgb.cfa = 0;
    // The frame is 120 samples wide because each of the 40 pixels in a row has three.
    seeds.push_back(with_prefix(rgb, words(test::synthetic_frame(120, 8, 16))));
    seeds.push_back(with_prefix({9, 40, 8, 40, 8}, test::pack_rollei_groups(test::synthetic_frame(40, 8, 10))));
    seeds.push_back(with_prefix({10, 40, 8, 40, 8}, words(test::scramble_phase_one(frame16, 1, 0x1234, 0x5678))));
    std::vector<uint8_t> small(640 * 8);
    for (size_t i = 0; i < small.size(); ++i)
        small[i] = static_cast<uint8_t>(i * 13);
    seeds.push_back(with_prefix({11, 640, 8, 640, 8}, test::rotate_dc120_rows(small, 640, 8)));
    // A constant fill of 153600 bytes, with no encoder behind it.
    seeds.push_back(with_prefix({12, 1534, 986, 1534, 986}, std::vector<uint8_t>(200 * 768, 0x5A)));
    return seeds;
}

seed_generator registered("raw_decoders_fuzz", raw_decoders_seeds);

} // namespace
} // namespace tolvex::fuzz
