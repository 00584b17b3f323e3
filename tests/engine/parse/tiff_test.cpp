// The TIFF header walk, entry headers, baseline tags, nested directories and the IFD records, on files
// written by the TIFF builder in both byte orders, plus the quiet outcomes of crafted structures.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "tests/engine/parse/parser_engine.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/tiff_builder.h"

namespace tolvex {
namespace {

using test::endian;
using test::parser_engine;
using test::tiff_file;
using test::tiff_ifd;

// The width serves as a name tag: it shows which directory ended up in which slot.
tiff_ifd sized(uint32_t width) {
    tiff_ifd d;
    d.add(256, test::tiff_long, {width});
    return d;
}

TEST(TiffFile, AcceptsOnlyTheTwoOrderMarks) {
    const std::pair<const char*, int> rows[] = {{"II", 1}, {"MM", 1}, {"IM", 0}, {"XX", 0}};
    for (auto [mark, expected] : rows) {
        // Only the mark is overwritten, and the rest stays little-endian. Under "MM" the directory
        // offset 8 is read as 0x08000000, past the end, yet the header is accepted and a slot is
        // taken. That is why the width is not compared here.
        std::vector<uint8_t> bytes = tiff_file(sized(5));
        std::memcpy(bytes.data(), mark, 2);
        auto e = parser_engine(bytes);
        EXPECT_EQ(e->read_tiff_file(0), expected) << mark;
        EXPECT_EQ(e->tiff_ifd_count, expected) << mark;
    }
}

TEST(TiffFile, WalksTheChainAndRecordsEveryDirectoryWhereItsCountStands) {
    for (endian order : {endian::little, endian::big}) {
        tiff_ifd third = sized(30), second = sized(20), first = sized(10);
        // The second argument places the third directory at byte 200, so its record can be checked
        // against a known position. The links are made from the end, so that each directory is
        // complete when it is attached.
        second.next(third, 200);
        first.next(second);
        auto e = parser_engine(tiff_file(first, order));
        ASSERT_EQ(e->read_tiff_file(0), 1);
        EXPECT_EQ(e->byte_order, order == endian::little ? 0x4949 : 0x4D4D);
        // This check and the next stop the test before the loop indexes slots and records that are
        // not there.
        ASSERT_EQ(e->tiff_ifd_count, 3);
        ASSERT_EQ(e->ifd_records.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(e->tiff_ifds[i].width, 10 * (i + 1));
            EXPECT_EQ(e->ifd_records[i].tag, 0);
            EXPECT_EQ(e->ifd_records[i].base, 0u);
        }
        EXPECT_EQ(e->ifd_records[0].offset, 8u);
        EXPECT_EQ(e->ifd_records[2].offset, 200u);
    }
}

TEST(TiffFile, OffsetsOfAnEmbeddedStructureCountFromItsHeader) {
    tiff_ifd d;
    // The strip offset 40 counts from the header at 100, so the directory has to hold 140. The
    // record likewise keeps base 100 and the absolute position 108, eight bytes behind the header.
    d.add(273, test::tiff_long, {40});
    test::byte_writer w;
    w.fill(100);
    test::append_tiff(w, d, {endian::big});
    auto e = parser_engine(w.take());
    ASSERT_EQ(e->read_tiff_file(100), 1);
    EXPECT_EQ(e->tiff_ifds[0].data_offset, 140);
    EXPECT_EQ(e->ifd_records[0].base, 100u);
    EXPECT_EQ(e->ifd_records[0].offset, 108u);
}

TEST(TiffFile, ChainsAndCyclesEndWhenTheTenDirectorySlotsAreTaken) {
    tiff_ifd chain = sized(12);
    // Eleven rounds, with i from 10 down to 0, each put one directory in front. With the first
    // that makes twelve, two more than there are slots.
    for (int i = 11; i-- > 0;) {
        tiff_ifd d = sized(static_cast<uint32_t>(i));
        d.next(chain);
        chain = d;
    }
    tiff_ifd to_itself = sized(1);
    // The first directory stands at byte 8, so this link and the SubIFD pointer below both lead
    // back to the directory that holds them.
    to_itself.next_offset(8);
    tiff_ifd sub_ifd_back = sized(2);
    sub_ifd_back.add_literal(330, test::tiff_long, 1, 8);
    for (const tiff_ifd& d : {chain, to_itself, sub_ifd_back}) {
        auto e = parser_engine(tiff_file(d));
        EXPECT_EQ(e->read_tiff_file(0), 1);
        EXPECT_EQ(e->tiff_ifd_count, 10);
        EXPECT_EQ(e->ifd_records.size(), 10u);
    }
}

TEST(EntryHeader, TheValueSizeDecidesBetweenInlineValueAndOffset) {
    struct row {
        uint16_t type;
        uint32_t count;
        bool inline_value;
    };
    // The value stays in the entry when count times type size is at most four bytes: two shorts
    // fit, three do not. The unknown types 0, 14 and 0xFFFF count one byte per value, so four of
    // them fit.
    const row rows[] = {
        {3, 2, true},   {3, 3, false},     {4, 1, true},          {4, 2, false}, {5, 1, false},
        {12, 1, false}, {13, 1, false},    {2, 4, true},          {7, 5, false}, {0, 4, true},
        {14, 4, true},  {0xFFFF, 4, true}, {3, 0x80000002, true}, // 2 x count wraps to 4 in 32 bits
    };
    for (const row& r : rows) {
        tiff_ifd d;
        d.add_literal(0x1234, r.type, r.count, 300);
        auto e = parser_engine(tiff_file(d));
        // The directory at 8 starts with a two-byte count, so its first entry is at 10. An entry
        // has twelve bytes, hence next is 22, and its value field is at 18.
        e->seek_file(10);
        tiff_entry entry = e->read_entry_header(16);
        EXPECT_EQ(entry.tag, 0x1234u);
        EXPECT_EQ(entry.type, r.type);
        EXPECT_EQ(entry.count, r.count);
        EXPECT_EQ(entry.next, 22);
        // An outside value is found at base plus offset, 16 + 300 = 316. The file need not reach
        // that far, because the position is compared and nothing is read there.
        EXPECT_EQ(e->tell_file(), r.inline_value ? 18 : 316) << r.type << " x " << r.count;
    }
}

TEST(TiffDirectory, BaselineTagsAndTheirAliasesFillTheRecord) {
    struct row {
        uint16_t tag, type;
        int64_t value;
        int32_t tiff_directory::*field;
        int32_t expected;
    };
    // The values 70000 and 90000 do not fit in 16 bits, so a reader that took a long as a short
    // would fail on them. With a single value, tag 324 gives the tile offset itself.
    const row rows[] = {
        {256, 3, 640, &tiff_directory::width, 640},
        {2, 4, 70000, &tiff_directory::width, 70000},
        {61441, 4, 12, &tiff_directory::width, 12},
        {257, 3, 480, &tiff_directory::height, 480},
        {3, 4, 90000, &tiff_directory::height, 90000},
        {61442, 3, 8, &tiff_directory::height, 8},
        {258, 3, 14, &tiff_directory::bits_per_sample, 14},
        {61443, 4, 12, &tiff_directory::bits_per_sample, 12},
        {259, 3, 34713, &tiff_directory::compression, 34713},
        {262, 3, 32803, &tiff_directory::photometric, 32803},
        {273, 4, 5000, &tiff_directory::data_offset, 5000},
        {513, 4, 6000, &tiff_directory::data_offset, 6000},
        {61447, 4, 7000, &tiff_directory::data_offset, 7000},
        {277, 3, 11, &tiff_directory::samples, 3}, // only the low three bits are kept
        {279, 4, 1234, &tiff_directory::byte_count, 1234},
        {514, 4, 99, &tiff_directory::byte_count, 99},
        {61448, 4, 98, &tiff_directory::byte_count, 98},
        {322, 3, 256, &tiff_directory::tile_width, 256},
        {323, 4, 128, &tiff_directory::tile_length, 128},
        {324, 4, 4096, &tiff_directory::data_offset, 4096},
    };
    for (endian order : {endian::little, endian::big})
        for (const row& r : rows) {
            tiff_ifd d;
            d.add(r.tag, r.type, {r.value});
            auto e = parser_engine(tiff_file(d, order));
            e->read_tiff_file(0);
            EXPECT_EQ(e->tiff_ifds[0].*r.field, r.expected) << r.tag;
        }
}

TEST(TiffDirectory, BitsPerSampleCountsTheSamplesAndTileOffsetsPointAtTheirTable) {
    tiff_ifd d;
    // The number of values gives the sample count through its low three bits, so nine becomes 1,
    // while the depth is taken from the values and stays 16.
    d.add(258, test::tiff_short, {16, 16, 16, 16, 16, 16, 16, 16, 16}); // nine values: 9 AND 7
    d.add_tiles(16, 16, {{1, 2}, {3, 4}});
    auto e = parser_engine(tiff_file(d));
    e->read_tiff_file(0);
    EXPECT_EQ(e->tiff_ifds[0].samples, 1);
    EXPECT_EQ(e->tiff_ifds[0].bits_per_sample, 16);
    // Several tiles: the record points at the offset table; four of them mark a Sinar four-shot file.
    uint32_t table = static_cast<uint32_t>(e->tiff_ifds[0].data_offset);
    // The table holds the positions of the tiles. Had the directory taken a tile offset instead of
    // the table's own position, the line above would have given a place in the tile data.
    e->seek_file(table);
    EXPECT_NE(e->read_u32(), table);

    tiff_ifd four;
    four.add_tiles(8, 8, {{1}, {2}, {3}, {4}});
    auto f = parser_engine(tiff_file(four));
    f->read_tiff_file(0);
    EXPECT_EQ(f->raw_decoder, decoder_id::decode_sinar_4shot);
    // One more than the four tiles.
    EXPECT_EQ(f->raw_image_count, 5u);
}

TEST(TiffDirectory, OrientationValuesBecomeFlipCodes) {
    // Indexed by the stored value. Value 1, the upright image, gives code 0, and 0 and 8 share
    // code 5.
    const int32_t expected[9] = {5, 0, 1, 3, 2, 4, 6, 7, 5};
    for (int value = 0; value < 9; ++value) {
        tiff_ifd d;
        d.add(274, test::tiff_short, {value});
        auto e = parser_engine(tiff_file(d));
        e->read_tiff_file(0);
        EXPECT_EQ(e->tiff_ifds[0].orientation, expected[value]) << value;
    }
}

TEST(TiffDirectory, TextFieldsStayBoundedAndTerminated) {
    std::string long_make(80, 'N');
    tiff_ifd d;
    d.add_ascii(271, long_make).add_ascii(272, "D70\nsecond line").add_ascii(33405, "Firmware", false);
    d.add_ascii(270, std::string(600, 'd')).add_ascii(315, std::string(70, 'a'));
    d.add_ascii(65026, "SR2 model");
    auto e = parser_engine(tiff_file(d));
    e->read_tiff_file(0);
    // The 80 letters are cut to 63, which leaves room for the closing zero in a field of 64. The
    // artist has the same limit, and the description keeps 511 of its 600.
    EXPECT_EQ(std::string(e->make), std::string(63, 'N'));
    // The text is read as a line: it ends at the line break, and the break itself is kept.
    EXPECT_EQ(std::string(e->model), "D70\n");
    EXPECT_EQ(std::string(e->model2), "SR2 model");
    EXPECT_EQ(std::strlen(e->description), 511u);
    EXPECT_EQ(std::strlen(e->artist), 63u);

    // A text whose value lies past the end of the file leaves the field as it was.
    tiff_ifd past_end;
    past_end.add_literal(271, test::tiff_ascii, 20, 0x7FFFFFF0);
    auto f = parser_engine(tiff_file(past_end));
    // Filled beforehand, because an empty field could not show whether the failed read had changed
    // it.
    std::strcpy(f->make, "kept");
    f->read_tiff_file(0);
    EXPECT_STREQ(f->make, "kept");
}

TEST(TiffDirectory, SoftwareOfConvertersMakesTheFileNotRaw) {
    // Most names are compared by their beginning: "Adobe" is enough, while "Adob" is too short. A
    // count of 0 marks the file as not raw; the other texts leave it at 1.
    const std::pair<const char*, uint32_t> rows[] = {
        {"Adobe Photoshop Lightroom", 0},
        {"pirnu 1.0", 0},
        {"Bibble 5", 0},
        {"UFRaw 0.16", 0},
        {"Nikon Scan 4.0", 0},
        {"Digital Photo Professional", 0}, // the exact name only
        {"Digital Photo Professional 3.4", 1},
        {"Ver.1.00", 1},
        {"Adob", 1},
    };
    for (uint16_t tag : {305, 11})
        for (auto [software, expected] : rows) {
            tiff_ifd d;
            d.add_ascii(tag, software);
            auto e = parser_engine(tiff_file(d));
            e->read_tiff_file(0);
            EXPECT_EQ(e->raw_image_count, expected) << software;
        }
}

TEST(TiffDirectory, SubDirectoriesAreRecordedWithTheTagThatLedThere) {
    tiff_ifd exif;
    exif.add_reals(33434, test::tiff_rational, {0.005});
    tiff_ifd gps;
    gps.add_bytes(1, test::tiff_ascii, {'N', 0});
    tiff_ifd chained = sized(7);
    tiff_ifd first = sized(1);
    first.add_directories(330, {sized(2), sized(3)}).add_directories(34665, {exif}).add_directories(34853, {gps});
    first.next(chained);
    auto e = parser_engine(tiff_file(first, endian::big));
    e->read_tiff_file(0);
    // IFD0, the two SubIFDs and the chained directory take slots. The EXIF and GPS directories
    // take none, though the EXIF one has a record.
    ASSERT_EQ(e->tiff_ifd_count, 4);
    EXPECT_EQ(e->tiff_ifds[1].width, 2);
    EXPECT_EQ(e->tiff_ifds[2].width, 3);
    // The chained directory comes last because the nested ones are read while the entries of IFD0
    // are still being walked.
    EXPECT_EQ(e->tiff_ifds[3].width, 7);
    std::vector<uint16_t> tags;
    for (const ifd_record& r : e->ifd_records)
        tags.push_back(r.tag);
    // The tag is 0 for a directory reached through the header or the chain. The GPS directory
    // leaves no record.
    EXPECT_EQ(tags, (std::vector<uint16_t>{0, 330, 330, 34665, 0}));
    EXPECT_FLOAT_EQ(e->shutter, 0.005f);
    EXPECT_EQ(e->gps_data[29], uint32_t{'N'});
    // The parent tag has to be back at 0 after the nested reads, or the chained directory would be
    // recorded under the tag of an earlier one.
    EXPECT_EQ(e->ifd_parent_tag, 0);
}

TEST(TiffDirectory, MoreThan512EntriesRefuseTheDirectoryAndEndItsList) {
    tiff_ifd refused = sized(9);
    // The declared count is one above the limit, although the directory really has a single entry.
    refused.declared_count(513);
    tiff_ifd with_sub_ifds;
    with_sub_ifds.add_directories(330, {refused, sized(3)});
    auto e = parser_engine(tiff_file(with_sub_ifds));
    EXPECT_EQ(e->read_tiff_file(0), 1);
    // The refused directory keeps its slot and its record; the second SubIFD is not read.
    EXPECT_EQ(e->tiff_ifd_count, 2);
    // The width 9 was not taken over, so the count is checked before an entry is read.
    EXPECT_EQ(e->tiff_ifds[1].width, 0);
    EXPECT_EQ(e->ifd_records.size(), 2u);

    tiff_ifd chain = sized(1);
    // The refused directory has a successor of width 10. Two slots in use afterwards show that the
    // chain was not followed past it.
    refused.next(sized(10));
    chain.next(refused);
    auto f = parser_engine(tiff_file(chain));
    EXPECT_EQ(f->read_tiff_file(0), 1);
    EXPECT_EQ(f->tiff_ifd_count, 2);
}

TEST(TiffDirectory, TheHasselbladDirectoryGivesItsSlotBack) {
    // The value holds an order mark, a skipped word and the offset of a directory counted from itself.
    tiff_ifd inner = sized(77);
    // The single width entry keeps its value inline, so the bytes hold no offset that depends on
    // where the directory finally stands.
    std::vector<uint8_t> inner_bytes = test::tiff_directory_bytes(inner, endian::big, 0, 0);
    test::byte_writer value(endian::big);
    // Mark, skipped word and offset take eight bytes, so the offset 8 points just behind them, at
    // the directory.
    value.text("MM").u16(0).u32(8).raw(inner_bytes);
    tiff_ifd d = sized(5);
    d.add_bytes(50459, test::tiff_undefined, value.bytes());
    auto e = parser_engine(tiff_file(d));
    e->read_tiff_file(0);
    EXPECT_EQ(e->tiff_ifd_count, 1);
    EXPECT_EQ(e->white_level, 0xFFFFu);
    // The inner directory is big-endian; the order of the outer file has to be restored for the
    // entries that follow.
    EXPECT_EQ(e->byte_order, 0x4949);
    ASSERT_EQ(e->ifd_records.size(), 2u);
    EXPECT_EQ(e->ifd_records[1].tag, 50459);
    EXPECT_EQ(e->ifd_records[1].offset, e->ifd_records[1].base + 8);
    // The slot was given back: the record of the inner directory was written and then left behind.
    EXPECT_EQ(e->tiff_ifds[1].width, 77);
}

TEST(TiffDirectory, DirectoryTagReadsTheDirectoryAtItsValue) {
    tiff_ifd d;
    d.add_directories(61440, {sized(44)}, test::tiff_ifd_type);
    auto e = parser_engine(tiff_file(d));
    e->read_tiff_file(0);
    EXPECT_EQ(e->tiff_ifd_count, 2);
    EXPECT_EQ(e->tiff_ifds[1].width, 44);
}

TEST(TiffDirectory, DataWithoutABitDepthIsProbedAsJpeg) {
    // Two interleaved components of 8 columns: the record counts 16 columns of 12-bit samples.
    test::ljpeg_settings two;
    // The samples are 8 columns by 4 rows by 2 components, 64 in all. Precision 12 differs from
    // the depth of 14 stated in the second directory, so the two sources cannot be mixed up
    // unnoticed.
    two.precision = 12;
    two.components = 2;
    std::vector<uint8_t> jpeg = test::encode_lossless_jpeg(std::vector<uint16_t>(8 * 4 * 2, 100), 8, 4, two);
    tiff_ifd probed;
    // States a compression but no bit depth, which is what makes the reader look into the strip.
    probed.add(259, test::tiff_short, {6}).add_strip(jpeg);
    tiff_ifd with_depth;
    with_depth.add(258, test::tiff_short, {14}).add_strip(jpeg);
    tiff_ifd first;
    first.add_directories(330, {probed, with_depth});
    auto e = parser_engine(tiff_file(first));
    e->read_tiff_file(0);
    const tiff_directory& r = e->tiff_ifds[1];
    EXPECT_EQ(r.compression, 6);
    EXPECT_EQ(r.width, 16);
    EXPECT_EQ(r.height, 4);
    EXPECT_EQ(r.bits_per_sample, 12);
    EXPECT_EQ(r.samples, 2);
    EXPECT_EQ(e->tiff_ifds[2].width, 0); // a directory that states its depth is not probed

    // A TIFF structure in the first segment of the stream is read as well, in its own byte order.
    tiff_ifd inner;
    inner.add_ascii(272, "named inside the JPEG");
    std::vector<uint8_t> inner_tiff = tiff_file(inner, endian::big);
    test::byte_writer app1(endian::big);
    // The segment length counts its own two bytes and the six bytes of the Exif mark, hence 8 more
    // than the TIFF structure.
    app1.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE1).u16(static_cast<uint16_t>(8 + inner_tiff.size()));
    app1.text("Exif", true).u8(0).raw(inner_tiff);
    tiff_ifd holder;
    holder.add_strip(app1.bytes());
    auto f = parser_engine(tiff_file(holder));
    f->read_tiff_file(0);
    EXPECT_STREQ(f->model, "named inside the JPEG");
    // The structure inside the JPEG is big-endian, so the little-endian order of the outer file
    // has to come back after it.
    EXPECT_EQ(f->byte_order, 0x4949);
    // One slot for the directory that holds the strip and one for the directory inside the JPEG.
    EXPECT_EQ(f->tiff_ifd_count, 2);
}

TEST(RawDirectoryThumbnail, AJpegAtTheThumbnailOffsetGivesItsSizeAndPrecision) {
    test::ljpeg_settings frame;
    frame.precision = 8;
    frame.components = 3;
    // Gives the lossless stream the marker of a baseline frame. That is enough here, since the
    // size and the precision are read from the frame header.
    frame.frame_marker = 0xC0;
    std::vector<uint8_t> jpeg = test::encode_lossless_jpeg(std::vector<uint16_t>(20 * 10 * 3, 1), 20, 10, frame);
    test::byte_writer w;
    w.fill(16).raw(jpeg);
    auto e = parser_engine(w.take());
    e->thumbnail_offset = 16;
    e->select_raw_directory();
    EXPECT_EQ(e->thumbnail_width, 20);
    EXPECT_EQ(e->thumbnail_height, 10);
    EXPECT_EQ(e->thumbnail_misc, 8u);
}

TEST(LinearTable, RepeatsTheLastValueAndSetsTheWhiteLevel) {
    struct row {
        std::vector<int64_t> values;
        uint16_t at_4095;
    };
    std::vector<int64_t> long_table;
    // Longer than the 4096 entries the curve takes from the tag: entry 4095 is 8190, and the
    // values from 8192 on must be left out.
    for (int i = 0; i < 5000; ++i)
        long_table.push_back(2 * i);
    for (const row& r : {row{{10, 20, 30}, 30}, row{long_table, 4095 * 2}}) {
        tiff_ifd d;
        d.add(291, test::tiff_short, r.values);
        auto e = parser_engine(tiff_file(d, endian::big));
        e->read_tiff_file(0);
        EXPECT_EQ(e->tone_curve[2], r.values[2]);
        EXPECT_EQ(e->tone_curve[4095], r.at_4095);
        EXPECT_EQ(e->white_level, r.at_4095);
        // The curve starts as the identity, so an entry equal to its own index has not been
        // written.
        EXPECT_EQ(e->tone_curve[4096], 4096); // the table covers the first 4096 entries only
    }
    // An empty table has no last value: nothing changes.
    auto e = parser_engine(tiff_file(sized(1)));
    // With a count of zero, repeating the last value would read the entry before the start of the
    // curve, so the reader has to return before that step.
    e->load_linear_table(0);
    EXPECT_EQ(e->tone_curve[4095], 4095);
    EXPECT_EQ(e->white_level, 0u);
}

TEST(SonyPrivateArea, IsDecryptedAndReadAsADirectoryAtItsFileOffsets) {
    constexpr uint32_t area_offset = 400, key = 0x12345678;
    // The private directory, written where it sits in the file, with file-relative offsets.
    tiff_ifd private_ifd;
    private_ifd.add(0x7303, test::tiff_short, {500, 400, 600, 700}).add_ascii(272, "private model name");
    // Written for position 400, because the offsets inside the area count from the start of the
    // file even though the area is decrypted separately.
    std::vector<uint8_t> area = test::tiff_directory_bytes(private_ifd, endian::little, area_offset, 0);
    // The keystream works on 32-bit words, so the length is rounded up to a multiple of four: 50
    // would become 52.
    area.resize((area.size() + 3) & ~size_t{3});
    {
        // A separate engine encrypts the area, so that the engine under test starts without any
        // keystream state.
        c_tolvex_core scratch;
        scratch.apply_sony_keystream(reinterpret_cast<uint32_t*>(area.data()), static_cast<int>(area.size() / 4), 1,
                                     key);
    }
    // As in real files, the area's tags sit in a private directory that DNGPrivateData points to.
    tiff_ifd sr2_private;
    sr2_private.add(0x7200, test::tiff_long, {area_offset})
        .add(0x7201, test::tiff_long, {static_cast<int64_t>(area.size())})
        .add(0x7221, test::tiff_long, {key});
    tiff_ifd d;
    d.add_directories(50740, {sr2_private}, test::tiff_byte);
    std::vector<uint8_t> file = tiff_file(d);
    // Pads with zeros up to byte 400, where the area has to begin. The file written so far has to
    // be shorter than that, since a longer one would be cut.
    file.resize(area_offset);
    file.insert(file.end(), area.begin(), area.end());
    auto e = parser_engine(file);
    e->read_tiff_file(0);
    // The first stored value goes to index 1 and the second to index 0, so 500 and 400 change
    // places.
    EXPECT_EQ(e->camera_multipliers[1], 500);
    EXPECT_EQ(e->camera_multipliers[0], 400);
    EXPECT_STREQ(e->model, "private model name");
    ASSERT_EQ(e->ifd_records.size(), 3u);
    EXPECT_EQ(e->ifd_records[1].tag, 50740);
    EXPECT_EQ(e->ifd_records[2].tag, 65026);
    // The base wraps in 32 bits to 0xFFFFFE70. Adding the file offset 400 to it gives 0, the start
    // of the decrypted area, which is where the record points.
    EXPECT_EQ(e->ifd_records[2].base, 0u - area_offset);
    EXPECT_EQ(e->ifd_records[2].offset, 0u);
    // The file is the file again afterwards.
    EXPECT_EQ(e->file->size(), file.size());
}

TEST(JpegContainer, WalksSegmentsForSizesAndEmbeddedTiffAndCiff) {
    test::byte_writer w(endian::big);
    w.u8(0xFF).u8(0xD8);
    // A start-of-frame segment: precision, height, width.
    w.u8(0xFF).u8(0xC0).u16(17).u8(8).u16(1200).u16(1600).fill(10);
    // An APP1 segment with an Exif TIFF structure.
    tiff_ifd exif_ifd;
    exif_ifd.add_ascii(271, "Maker in JPEG");
    std::vector<uint8_t> tiff = tiff_file(exif_ifd);
    // The length covers its own two bytes, the six of the Exif mark and the TIFF structure.
    w.u8(0xFF).u8(0xE1).u16(static_cast<uint16_t>(2 + 6 + tiff.size())).text("Exif", true).u8(0).raw(tiff);
    // A segment holding a CIFF heap: order mark, heap offset, "HEAP", then the heap with one name record.
    test::byte_writer heap(endian::big);
    // The two names with their zeros take 6 + 8 bytes, and 50 more make a record of 64.
    heap.text("Canon", true).text("EOS D30", true).fill(50);
    // The directory follows at 64: one entry with type, length 64 and offset 0. The last word of
    // the heap gives the directory's position, again 64.
    heap.u16(1).u16(0x080A).u32(64).u32(0).u32(64);
    std::vector<uint8_t> heap_bytes = heap.take();
    w.u8(0xFF).u8(0xE2).u16(static_cast<uint16_t>(2 + 14 + heap_bytes.size()));
    // The order mark, the offset and the eight letters are 14 bytes, so the heap starts right
    // behind them.
    w.text("MM").u32(14).text("HEAPCCDR").raw(heap_bytes);
    w.u8(0xFF).u8(0xDA).u16(2);
    auto e = parser_engine(w.take());
    EXPECT_EQ(e->read_jpeg_container(0), 1);
    EXPECT_EQ(e->raw_height, 1200);
    EXPECT_EQ(e->raw_width, 1600);
    // The CIFF segment comes after the Exif one, so its make replaces "Maker in JPEG". The
    // directory count of 1 further down shows that the Exif structure was read all the same.
    EXPECT_STREQ(e->make, "Canon");
    EXPECT_STREQ(e->model, "EOS D30");
    EXPECT_EQ(e->tiff_ifd_count, 1);

    // The second byte is not the start-of-image mark 0xD8, so the container is refused.
    auto not_jpeg = parser_engine({0xFF, 0xD9, 0, 0});
    EXPECT_EQ(not_jpeg->read_jpeg_container(0), 0);
}

TEST(JpegContainer, ShortSegmentLengthsEndTheWalk) {
    // A segment length includes its own two bytes, so 0 and 1 are impossible and would move the
    // walk backwards. The bytes of 0xFF behind it could pass for further markers. The result stays
    // 1 because the start mark was right.
    for (uint16_t length : {0, 1}) {
        test::byte_writer w(endian::big);
        w.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE0).u16(length).fill(8, 0xFF);
        auto e = parser_engine(w.take());
        EXPECT_EQ(e->read_jpeg_container(0), 1);
    }
}

} // namespace
} // namespace tolvex
