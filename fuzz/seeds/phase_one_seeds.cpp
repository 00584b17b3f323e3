// Seeds for the Phase One correction target (maker blocks with every entry kind) and Phase One and
// SMaL inputs for the decoders target.
#include "fuzz/seeds/seed_registry.h"
#include "fuzz/support/decoder_case.h"
#include "tests/support/byte_writer.h"
#include "tests/support/phase_one_encoder.h"

namespace tolvex::fuzz {
namespace {

seed_list correction_seeds() {
    using namespace test;
    byte_writer poly(endian::little);
    poly.f32(1).f32(0.5f).f32(0).f32(0);
    // Two groups of four 16-bit words, 16 bytes in all.
    byte_writer defects(endian::little);
    defects.u16(3).u16(2).u16(129).u16(0).u16(5).u16(0).u16(131).u16(0);
    // Eight 16-bit words, then six equal values of 40000, for 28 bytes.
    byte_writer field(endian::little);
    field.u16(0).u16(0).u16(12).u16(8).u16(6).u16(4).u16(0).u16(0);
    for (int i = 0; i < 6; ++i)
        field.u16(40000);
    // Nine 32-bit words and one 16-bit word come first, 38 bytes in all, so the four floats after
    // them start at an offset that is not a multiple of four.
    byte_writer table(endian::little);
    table.u32(0).u32(2).u32(2).u32(1).u32(1).u32(0).u32(0).u32(0).u32(0).u16(7);
    for (int i = 0; i < 4; ++i)
        table.f32(1.5f);
    table.u16(0).u16(65535).u16(0).u16(65535);
    std::vector<uint8_t> block = phase_one_maker_block(
        {{0x41A, poly.take()}, {0x400, defects.take()}, {0x410, field.take()}, {0x412, table.take()}}, endian::little);
    // These eight bytes go in front only once the block is complete, so its first byte sits at
    // offset 8 of the seed.
    block.insert(block.begin(), {12, 8, 1, 0x23, 7, 16, 0, 0});
    return {block};
}

seed_list phase_one_decoder_seeds() {
    std::vector<std::vector<uint16_t>> rows(4, std::vector<uint16_t>(20));
    // Even columns fall by 2 per column and odd ones rise by 3, so neighbours drift apart along a
    // row: row 0 starts 500, 503, 496, 509. The values stay between 464 and 647.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 20; ++c)
            rows[r][c] = static_cast<uint16_t>(500 + r * 30 + c * (c & 1 ? 3 : -2));
    std::vector<uint32_t> offsets;
    // The call also fills the row offsets, which are appended after the coded rows in the same
    // little-endian order.
    std::vector<uint8_t> coded = test::phase_one_compress(rows, test::endian::little, offsets);
    test::byte_writer file(test::endian::little);
    file.raw(coded);
    for (uint32_t o : offsets)
        file.u32(o);
    decoder_case c;
    c.decoder = decoder_id::decode_phase_one_compressed;
    c.raw_width = c.width = 20;
    c.raw_height = c.height = 4;
    seed_list seeds = {encode_decoder_case(c, {}, file.take())};
    // The case is reused, so the decoder and all four dimensions are replaced before the second
    // seed is encoded.
    c.decoder = decoder_id::decode_smal_v9;
    c.raw_width = c.width = 16;
    c.raw_height = c.height = 8;
    // Built by hand, not by an encoder: 300 bytes, all zero but the three set below.
    std::vector<uint8_t> smal(300, 0);
    smal[67] = 100;
    smal[71] = 1;
    smal[88] = 250;
    seeds.push_back(encode_decoder_case(c, {}, smal));
    return seeds;
}

seed_generator correction("phase_one_correction_fuzz", correction_seeds);
// The Nikon to Sony seeds register under this target too. The registry appends generators and
// make_seeds numbers seeds with one counter per target, so neither set overwrites the other, but
// which comes first depends on the order of static initialisation between files.
seed_generator decoders("decoders_fuzz", phase_one_decoder_seeds);

} // namespace
} // namespace tolvex::fuzz
