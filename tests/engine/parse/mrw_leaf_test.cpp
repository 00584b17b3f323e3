// Minolta's MRW blocks and Leaf's MOS packets, read directly and through the TIFF tags that point to them.
// Both are chains whose lengths come from the file, so the crafted ones must end too.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "tests/engine/parse/parser_engine.h"
#include "tests/support/tiff_builder.h"

namespace tolvex {
namespace {

using test::byte_writer;
using test::endian;
using test::parser_engine;
using test::tiff_file;
using test::tiff_ifd;

// "\0MRM" or "\0MRI", the length of the blocks, then the blocks.
std::vector<uint8_t> mrw(char order_letter, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& blocks) {
    byte_writer w(order_letter == 'M' ? endian::big : endian::little);
    w.u8(0).text("MR").u8(static_cast<uint8_t>(order_letter)).u32(0);
    for (auto& [name, body] : blocks) {
        w.u8(0).text(name).u32(static_cast<uint32_t>(body.size())).raw(body);
    }
    w.patch_u32(4, static_cast<uint32_t>(w.size() - 8));
    return w.take();
}

TEST(MrwBlocks, SizeBalanceAndTheInnerTiffStructure) {
    for (const char* model : {"DiMAGE A2", "DiMAGE A200"}) {
        byte_writer prd(endian::big), wbg(endian::big);
        prd.text("21810002").u16(2456).u16(3272).fill(12);
        wbg.u32(0).u16(438).u16(256).u16(256).u16(509);
        tiff_ifd inner;
        inner.add_ascii(272, "from the TTW block");
        std::vector<uint8_t> file = mrw('M', {{"PRD", prd.take()}, {"WBG", wbg.take()}, {"TTW", tiff_file(inner)}});
        auto e = parser_engine(file, 0x4949);
        std::strcpy(e->model, model);
        e->read_mrw_blocks(0);
        EXPECT_EQ(e->raw_height, 2456);
        EXPECT_EQ(e->raw_width, 3272);
        EXPECT_EQ(e->raw_data_offset, file.size());
        EXPECT_STREQ(e->model, "from the TTW block");
        EXPECT_EQ(e->byte_order, 0x4949);
        // Colours c ^ (c >> 1), turned around for the A200 (which names itself before the block is read).
        const float a2[4] = {438, 256, 509, 256}, a200[4] = {256, 509, 256, 438};
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(e->camera_multipliers[c], std::strcmp(model, "DiMAGE A2") ? a200[c] : a2[c]) << model << c;
    }
}

TEST(MrwBlocks, WithoutASizeBlockTheSizeIsZeroAndOtherHeadersAreIgnored) {
    auto e = parser_engine(mrw('I', {{"XYZ", std::vector<uint8_t>(5)}}));
    e->raw_width = 100;
    e->read_mrw_blocks(0);
    EXPECT_EQ(e->raw_width, 0);
    EXPECT_EQ(e->raw_height, 0);

    auto f = parser_engine({0, 'M', 'X', 'M', 0, 0, 0, 0});
    f->raw_width = 100;
    f->read_mrw_blocks(0);
    EXPECT_EQ(f->raw_width, 100);
}

TEST(MrwBlocks, ReachedFromTheirTiffTagAndFromDngPrivateData) {
    byte_writer prd(endian::big);
    prd.text("21810002").u16(100).u16(200).fill(12);
    std::vector<uint8_t> blocks = mrw('M', {{"PRD", prd.take()}});
    tiff_ifd d;
    d.add_bytes(0x7250, test::tiff_undefined, blocks);
    auto e = parser_engine(tiff_file(d));
    e->read_tiff_file(0);
    EXPECT_EQ(e->raw_height, 100);
    EXPECT_EQ(e->raw_width, 0); // the tag clears the width after the blocks

    // DNGPrivateData points at MRW blocks, then reads a directory there (here: the same bytes, refused).
    tiff_ifd p;
    p.add_block_offsets(50740, {blocks});
    auto f = parser_engine(tiff_file(p));
    f->read_tiff_file(0);
    EXPECT_EQ(f->raw_width, 200);
    EXPECT_EQ(f->ifd_records.back().tag, 50740);
}

// One MOS packet: "PKTS", a skipped word, a 40-byte name, the length and the value.
std::string packet(const std::string& name, const std::string& value) {
    uint32_t n = static_cast<uint32_t>(value.size());
    return "PKTS" + std::string(4, '\0') + name + std::string(40 - name.size(), '\0') +
           std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + value;
}

std::unique_ptr<c_tolvex_core> read_mos(const std::string& packets) {
    auto e = parser_engine(std::vector<uint8_t>(packets.begin(), packets.end()), 0x4D4D);
    e->read_leaf_mos(0);
    return e;
}

TEST(LeafMos, PacketsSetNamesLocationsBalanceAndTheFilterLayout) {
    std::string mos = packet("JPEG_preview_data", "0123456789") + packet("icc_camera_profile", "abc") +
                      packet("ShootObj_back_type", " 13 ") + packet("NeutObj_neutrals", "1000 500 2000 4000 ") +
                      packet("Rows_data", std::string("\0\0\1\0", 4)) + packet("CaptProf_number_of_planes", "1") +
                      packet("CaptProf_mosaic_pattern", "0 0 1 0 ") + packet("CaptProf_raw_data_rotation", "90");
    auto e = read_mos(mos);
    EXPECT_EQ(e->thumbnail_offset, 52u);
    EXPECT_EQ(e->thumbnail_length, 10u);
    EXPECT_EQ(e->profile_length, 3u);
    EXPECT_STREQ(e->model, "Aptus 75");
    EXPECT_FLOAT_EQ(e->camera_multipliers[0], 2);
    EXPECT_FLOAT_EQ(e->camera_multipliers[1], 0.5f);
    EXPECT_FLOAT_EQ(e->camera_multipliers[2], 0.25f);
    EXPECT_EQ(e->decoder_flags, 256u);
    EXPECT_EQ(e->orientation, 90);
    // Rotation index 2 ^ 1 = 3 from the pattern, plus 90 / 90: layout 0 of 0x94, 0x61, 0x16, 0x49.
    EXPECT_EQ(e->cfa_pattern, 0x94949494u);

    // Several planes mean no filter array; a back index past the table names nothing.
    auto f = read_mos(packet("CaptProf_number_of_planes", "3") + packet("ShootObj_back_type", "-4"));
    EXPECT_EQ(f->cfa_pattern, 0u);
    EXPECT_STREQ(f->model, "");
}

TEST(LeafMos, NestedPacketsAndTheRotationAngle) {
    std::string inner = packet("ImgProf_rotation_angle", "270");
    std::string mos = packet("CaptProf_raw_data_rotation", "90") + packet("Container", inner);
    auto e = read_mos(mos);
    EXPECT_EQ(e->orientation, 180); // 270 minus the 90 read before
}

TEST(LeafMos, ChainsThatPointBackAndDeepNestingEnd) {
    // A length of -52 points the next packet at the packet itself: the walk budget ends it.
    std::string self = packet("Loop", "");
    self[48] = self[49] = self[50] = char(0xFF);
    self[51] = char(0xCC);
    EXPECT_EQ(read_mos(self)->tiff_nesting, 0);
    // Packets nested twenty deep: the levels past the depth bound are not read.
    for (auto [depth, named] : {std::pair{10, true}, std::pair{20, false}}) {
        std::string nested = packet("ShootObj_back_type", "1");
        for (int level = 1; level < depth; ++level)
            nested = packet("Level", nested);
        auto e = read_mos(nested);
        EXPECT_STREQ(e->model, named ? "DCB2" : "") << depth;
        EXPECT_EQ(e->tiff_nesting, 0);
    }
}

TEST(LeafMos, MatricesFromTextAndBinaryPackets) {
    auto text = read_mos(packet("CaptProf_color_matrix", "1 0 0 0 1 0 0 0 1"));
    auto reference = parser_engine({});
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    reference->set_romm_matrix(identity);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(text->camera_matrix[i][c], reference->camera_matrix[i][c]);
    byte_writer bits(endian::big);
    for (int i = 0; i < 9; ++i)
        bits.f32(i % 4 == 0 ? 1.0f : 0.0f);
    auto binary = read_mos(packet("icc_camera_to_tone_matrix", std::string(bits.bytes().begin(), bits.bytes().end())));
    EXPECT_FLOAT_EQ(binary->camera_matrix[1][1], reference->camera_matrix[1][1]);
}

TEST(LeafTags, TheTiffTagsOfLeafFiles) {
    tiff_ifd d;
    d.add_bytes(34310, test::tiff_undefined, [] {
        std::string p = packet("ShootObj_back_type", "2");
        return std::vector<uint8_t>(p.begin(), p.end());
    }());
    d.add(34306, test::tiff_short, {4096, 2048, 0, 1024});
    std::string matrix = "MATRIX\n1 2 3 4\n5 6 7 8\n9 10 11 12\n";
    d.add_bytes(34307, test::tiff_ascii, std::vector<uint8_t>(matrix.begin(), matrix.end()));
    auto e = parser_engine(tiff_file(d, endian::big));
    e->read_tiff_file(0);
    EXPECT_STREQ(e->make, "Leaf");
    EXPECT_STREQ(e->model, "Volare");
    EXPECT_FLOAT_EQ(e->camera_multipliers[1], 1);
    EXPECT_FLOAT_EQ(e->camera_multipliers[0], 2);
    EXPECT_FLOAT_EQ(e->camera_multipliers[2], 4);
    EXPECT_EQ(e->colors, 4);
    EXPECT_EQ(e->raw_color, 0);
    const float row0[4] = {2, 1, 4, 3};
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(e->camera_to_rgb[0][c], row0[c]);
    EXPECT_FLOAT_EQ(e->camera_to_rgb[2][0], 10);

    auto normalised = parser_engine(tiff_file(d, endian::big));
    normalised->use_camera_wb = 1;
    normalised->read_tiff_file(0);
    EXPECT_FLOAT_EQ(normalised->camera_to_rgb[0][0], 0.2f);
}

} // namespace
} // namespace tolvex
