// Maker notes: every header form with the base its offsets count from, notes that are no directories,
// the nested Olympus directory, the Nikon balance versions with the encrypted colour block, the tag rules.
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "engine/parse/nikon_colour_keys.h"
#include "tests/engine/parse/parser_engine.h"
#include "tests/support/tiff_builder.h"

namespace tolvex {
namespace {

using test::endian;
using test::maker_note;
using test::parser_engine;
using test::tiff_file;
using test::tiff_ifd;

// Nests the note as cameras do: IFD0 holds the maker and points to the Exif directory, which holds
// the note. Tag 271 precedes 34665, so the maker is known by the time the note is reached, and
// several note rules depend on it.
std::vector<uint8_t> file_with_note(const maker_note& note, const char* make, endian order) {
    tiff_ifd exif;
    exif.add_maker_note(note);
    tiff_ifd ifd0;
    ifd0.add_ascii(271, make).add_directories(34665, {exif});
    return tiff_file(ifd0, order);
}

// The order given here is that of the enclosing file; a note with its own byte order was already
// encoded by its builder. Reading starts at base 0, so offsets that count from the enclosing
// header equal file positions.
std::unique_ptr<c_tolvex_core> read_note(const maker_note& note, const char* make = "Maker",
                                         endian order = endian::little) {
    auto e = parser_engine(file_with_note(note, make, order));
    e->read_tiff_file(0);
    return e;
}

// An empty header puts the directory at the very start of the note, in the file's own byte order.
// Most tag tests use this form, since no header rule can then affect their result.
std::unique_ptr<c_tolvex_core> read_bare_note(const tiff_ifd& directory, const char* make = "Maker",
                                              endian order = endian::little) {
    return read_note(test::headed_maker_note("", directory, order), make, order);
}

// Looks the note up by its tag in the engine's records, so tests need not know where the builder
// placed it. 0 means that no note was recorded.
uint32_t note_start(const c_tolvex_core& e) {
    for (const ifd_record& r : e.ifd_records)
        if (r.tag == 37500)
            return r.offset;
    return 0;
}

TEST(MakerNoteForms, EachHeaderLeadsToItsDirectoryAndTheBaseItsOffsetsCountFrom) {
    // A thumbnail offset adds the base; a rational pair lies out of line and is found through the base.
    tiff_ifd d;
    // The pairs 3/2 and 5/4 must arrive as 1.5 for colour 0 and 1.25 for colour 2. Four rationals
    // take 32 bytes, far more than an entry's four-byte value field, which forces the lookup
    // through the base.
    d.add(0x88, test::tiff_long, {100}).add_rationals(0xC, test::tiff_rational, {{3, 2}, {5, 4}, {0, 1}, {0, 1}});
    struct row {
        const char* name;
        std::function<maker_note(endian)> form;
        const char* make;
        int base_from_note; // -1: the enclosing TIFF header
    };
    using namespace std::string_literals;
    // Without an order of its own the directory follows the file; without a base its offsets count
    // from the enclosing header. The header texts need the s suffix because a plain literal would
    // end at its first zero byte.
    auto headed = [&](std::string header, std::optional<uint32_t> base, std::optional<endian> own) {
        return [=](endian file_order) { return test::headed_maker_note(header, d, own.value_or(file_order), base); };
    };
    // Nikon notes carry a complete TIFF header after ten bytes, so their offsets count from note
    // start + 10. Olympus, Fujifilm and Samsung offsets count from the note itself. In the
    // little-endian pass the AOC directory is little-endian despite the MM in its header, so those
    // letters must not switch the order.
    const row rows[] = {
        {"Nikon", [&](endian) { return test::nikon_maker_note(d, endian::big); }, "NIKON", 10},
        {"OLYMPUS", [&](endian) { return test::olympus_maker_note(d, endian::big); }, "OLYMPUS", 0},
        {"OLYMP", headed("OLYMP\0\1\0"s, std::nullopt, std::nullopt), "OLYMPUS", -1},
        {"SONY", headed("SONY DSC \0\0\0"s, std::nullopt, endian::little), "SONY", -1},
        {"Panasonic", headed("Panasonic\0\0\0"s, std::nullopt, endian::little), "Panasonic", -1},
        {"FUJIFILM", headed("FUJIFILM\x0c\0\0\0"s, 0, endian::little), "FUJIFILM", 0},
        {"LEICA", headed("LEICA\0\0\0"s, std::nullopt, std::nullopt), "LEICA", -1},
        {"Ricoh", headed("Ricoh\0\0\0"s, std::nullopt, std::nullopt), "RICOH", -1},
        {"EPSON", headed("EPSON\0\1\0"s, std::nullopt, std::nullopt), "EPSON", -1},
        {"AOC", headed("AOC\0MM"s, std::nullopt, std::nullopt), "PENTAX", -1},
        {"QVC", headed("QVC\0\0\0"s, std::nullopt, std::nullopt), "CASIO", -1},
        {"bare", headed("", std::nullopt, std::nullopt), "Canon", -1},
        {"SAMSUNG", headed("", 0, std::nullopt), "SAMSUNG", 0},
    };
    // Running both file orders means that each note with a fixed order meets, in one pass, a file
    // of the opposite order.
    for (endian order : {endian::little, endian::big})
        for (const row& r : rows) {
            auto e = read_note(r.form(order), r.make, order);
            const uint32_t base = r.base_from_note < 0 ? 0 : note_start(*e) + r.base_from_note;
            EXPECT_EQ(e->thumbnail_offset, 100 + base) << r.name;
            EXPECT_FLOAT_EQ(e->camera_multipliers[0], 1.5f) << r.name;
            EXPECT_FLOAT_EQ(e->camera_multipliers[2], 1.25f) << r.name;
            // Whatever order the note used, the file's own must be back afterwards, or the rest of
            // the enclosing directories would be misread.
            EXPECT_EQ(e->byte_order, order == endian::little ? 0x4949 : 0x4D4D) << r.name;
            // The two entries inside the note add no records of their own; the note is the third
            // and last.
            ASSERT_EQ(e->ifd_records.size(), 3u);
            EXPECT_EQ(e->ifd_records[2].base, 0u) << r.name; // the record keeps the enclosing base
        }
}

TEST(MakerNoteForms, NotesThatAreNoDirectoriesAreRecordedAndChangeNothing) {
    tiff_ifd d;
    d.add(0x88, test::tiff_long, {100});
    using namespace std::string_literals;
    // A valid directory follows each header, so a parser that went on reading would find the
    // offset 100. The Nokia row has no header at all: there the maker alone keeps the note from
    // being read.
    const std::pair<std::string, const char*> rows[] = {
        {"KDK INFO"s, "KODAK"}, {"VER 1.0"s, "Maker"}, {"IIII\0\0"s, "Maker"}, {"MMMM\0\0"s, "Maker"}, {""s, "Nokia"},
    };
    for (auto& [header, make] : rows) {
        auto e = read_note(test::headed_maker_note(header, d, endian::little), make);
        EXPECT_EQ(e->thumbnail_offset, 0u) << header;
        ASSERT_EQ(e->ifd_records.size(), 3u);
        EXPECT_EQ(e->ifd_records[2].tag, 37500);
    }
    // A Nikon header whose TIFF header does not carry 42 ends the note with the byte order restored.
    maker_note broken = test::nikon_maker_note(d, endian::big);
    // Writing the ten header bytes out gives the search below an exact pattern to find in the
    // finished file.
    broken.header = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
    std::vector<uint8_t> bytes = file_with_note(broken, "NIKON", endian::little);
    auto mark = std::search(bytes.begin(), bytes.end(), broken.header.begin(), broken.header.end());
    // The inner TIFF header starts at byte 10 with its two order letters, followed by 42 as a
    // big-endian short. Byte 13 is the low half of that 42.
    mark[13] = 43;
    auto e = parser_engine(bytes);
    e->read_tiff_file(0);
    EXPECT_EQ(e->thumbnail_offset, 0u);
    // The note is big-endian inside a little-endian file, so this fails if the early exit leaves
    // the inner order in place.
    EXPECT_EQ(e->byte_order, 0x4949);
}

TEST(MakerNoteTags, TagFourReadsExposureOnlyForItsCountsAndValidFields) {
    struct row {
        uint32_t count;
        uint16_t iso_field;
        bool read;
    };
    // Counts from 27 to 34 are accepted, and the rows test both ends and the values just outside.
    // An ISO field of 0x7FFF suppresses the ISO speed alone: aperture, shutter and image number
    // are still read.
    for (row r :
         {row{26, 160, false}, row{27, 160, true}, row{30, 0x7FFF, true}, row{34, 160, true}, row{35, 160, false}}) {
        std::vector<int64_t> values(r.count, 0);
        values[2] = r.iso_field; // ISO exponent x 32 + 128: 160 gives 50 x 2^1
        values[4] = 128;         // aperture 2^(128 / 64) = 4
        values[5] = 0xFFE0;      // shutter 2^(32 / 32) = 2 s
        // As a signed 16-bit value 0xFFE0 is -32; the exponent is its negative divided by 32.
        values[7] = 5;           // white-balance index
        values[9] = 77;          // image number
        tiff_ifd d;
        d.add(4, test::tiff_short, values);
        auto e = read_bare_note(d);
        EXPECT_FLOAT_EQ(e->iso_speed, r.read && r.iso_field == 160 ? 100.0f : 0.0f) << r.count;
        EXPECT_FLOAT_EQ(e->aperture, r.read ? 4.0f : 0.0f) << r.count;
        EXPECT_FLOAT_EQ(e->shutter, r.read ? 2.0f : 0.0f) << r.count;
        EXPECT_EQ(e->image_number, r.read ? 77u : 0u) << r.count;
    }
}

TEST(MakerNoteTags, TheOlympusNestedDirectoryPrefixesItsTags) {
    tiff_ifd processing;
    // Balance values are in units of 1/256: 512 gives 2.0 for colour 0 and 384 gives 1.5 for
    // colour 2. The matrix uses the same scale, so -256 becomes -1.
    processing.add(0x100, test::tiff_short, {512, 384});
    processing.add(0x200, test::tiff_sshort, {512, -256, 0, 0, 256, 0, 0, 0, 256});
    // The last two black levels change places on the way in: 62 ends up in channel 3 and 63 in
    // channel 2.
    processing.add(0x600, test::tiff_short, {60, 61, 62, 63});
    // Inside the nested directory 0x1017 means nothing: only the prefixed tag numbers count.
    processing.add(0x1017, test::tiff_short, {9999});
    // The pointer to the nested directory may be typed as a directory or as a plain long, and both
    // must lead to the same result.
    for (uint16_t type : {test::tiff_ifd_type, test::tiff_long}) {
        tiff_ifd note;
        note.add_directories(0x2040, {processing}, type);
        auto e = read_note(test::olympus_maker_note(note), "OLYMPUS");
        EXPECT_FLOAT_EQ(e->camera_multipliers[0], 2.0f) << type;
        EXPECT_FLOAT_EQ(e->camera_multipliers[2], 1.5f) << type;
        EXPECT_FLOAT_EQ(e->camera_matrix[0][1], -1.0f) << type;
        EXPECT_EQ(e->channel_black[2], 63u) << type;
        EXPECT_EQ(e->channel_black[3], 62u) << type;
        EXPECT_EQ(e->ifd_records.size(), 4u);
    }
}

// The colour block as the camera stores it: plain bytes XORed with the key stream of serial and count.
std::vector<uint8_t> encrypt_colour_block(std::vector<uint8_t> block, uint32_t serial, const uint8_t count[4]) {
    uint8_t ci = nikon_serial_keys[serial & 0xFF];
    uint8_t cj = nikon_count_keys[count[0] ^ count[1] ^ count[2] ^ count[3]];
    uint8_t ck = 0x60;
    for (uint8_t& b : block) {
        // The stream depends on position: cj accumulates and ck grows by one per byte, both
        // wrapping at 256. Decryption must therefore start at the first byte of the block, even
        // though the balance lies further in.
        cj = static_cast<uint8_t>(cj + ci * ck++);
        b ^= cj;
    }
    return block;
}

// Builds a note whose tags stand in the order decryption needs: the serial in 0x1D, the stored
// block in 0x97 and last the count in 0xA7, which completes the key. Leaving out the last one
// shows that a stored block alone changes nothing.
std::unique_ptr<c_tolvex_core> nikon_balance(const char* version, endian order, bool with_block_tag) {
    const uint8_t count[4] = {0x12, 0x34, 0x56, 0x78};
    const uint32_t serial = 3001006;
    const int v = std::atoi(version);
    test::byte_writer plain(order);
    // One character per version encodes where the balance starts and, in its lowest bit, how its
    // colours are ordered. '6' gives offset 6, 'A' is 17 and gives 16, and '5' gives 4. Versions
    // outside 200 to 216 have no entry, so the lookup is guarded.
    plain.fill(v >= 200 && v <= 216 ? ("66666>666;6A;:;55"[v - 200] - '0') & ~1 : 0);
    plain.u16(400).u16(256).u16(600).u16(257);
    std::vector<uint8_t> block = plain.take();
    // The plain block is padded to its full 324 bytes before it is encrypted.
    block.resize(324);
    test::byte_writer value(order);
    value.text(version);
    // Version 103 stores its four values in the clear, 16 bytes after the version text. From 200
    // on the encrypted block follows after 280 bytes, except for 205, where it comes directly
    // after the text.
    if (v == 103)
        value.fill(16).u16(301).u16(302).u16(303).u16(304);
    else if (v >= 200)
        value.fill(v == 205 ? 0 : 280).raw(encrypt_colour_block(block, serial, count));
    tiff_ifd note;
    note.add_ascii(0x1D, std::to_string(serial)).add_bytes(0x97, test::tiff_undefined, value.bytes());
    if (with_block_tag)
        note.add_bytes(0xA7, test::tiff_undefined, {count[0], count[1], count[2], count[3]});
    return read_note(test::nikon_maker_note(note, order), "NIKON CORPORATION");
}

TEST(NikonColourBlock, DecryptsTheBalanceForVersions200To216InTheNotesOrder) {
    for (endian order : {endian::big, endian::little})
        for (const char* version : {"0200", "0205", "0210", "0211", "0216"}) {
            auto e = nikon_balance(version, order, true);
            // The same table as in the builder, now used for its lowest bit. For 0200 the value is
            // 6, so 400, 256, 600, 257 go to colours 0, 1, 3, 2. For 0211 it is 17, which is odd,
            // and they go to 1, 0, 2, 3.
            int d = "66666>666;6A;:;55"[std::atoi(version) - 200] - '0';
            // The block's four values land on colours c ^ (c >> 1), flipped in their lowest bit by d.
            const float in_order[4] = {400, 256, 600, 257};
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(e->camera_multipliers[c ^ (c >> 1) ^ (d & 1)], in_order[c]) << version << " " << c;
        }
}

TEST(NikonColourBlock, OtherVersionsKeepWhatTheyReadBeforeTheBlockTag) {
    // Version 103 (the D70 family) reads its balance from tag 0x97 and has no block to decrypt.
    auto d70 = nikon_balance("0103", endian::big, true);
    const float expected[4] = {301, 302, 303, 304};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(d70->camera_multipliers[c], expected[c]);
    // These versions lie just outside the range or well beyond it. The multipliers must stay at 0
    // for red and 1 for green, even though 0217 and 0300 do carry an encrypted block.
    for (const char* version : {"0199", "0217", "0300"}) {
        auto e = nikon_balance(version, endian::big, true);
        EXPECT_EQ(e->camera_multipliers[0], 0) << version;
        EXPECT_EQ(e->camera_multipliers[1], 1) << version;
    }
    // Without the block tag the stored block is never decrypted.
    EXPECT_EQ(nikon_balance("0210", endian::big, false)->camera_multipliers[0], 0);
}

TEST(MakerNoteTags, NikonPreviewDirectoryOnlyForRawNikonFiles) {
    tiff_ifd preview;
    preview.add(256, test::tiff_long, {640});
    tiff_ifd note;
    note.add_directories(0x11, {preview});
    auto e = read_note(test::nikon_maker_note(note), "NIKON CORPORATION");
    // The preview directory becomes a second image directory next to the main one, and its base is
    // the TIFF header inside the note, ten bytes past the note's start.
    ASSERT_EQ(e->tiff_ifd_count, 2);
    EXPECT_EQ(e->tiff_ifds[1].width, 640);
    EXPECT_EQ(e->ifd_records.back().tag, 1);
    EXPECT_EQ(e->ifd_records.back().base, note_start(*e) + 10);
    // The note is byte for byte a Nikon one, but with another maker in IFD0 its preview tag is
    // ignored.
    EXPECT_EQ(read_note(test::nikon_maker_note(note), "Maker")->tiff_ifd_count, 1);
    auto not_raw = parser_engine(file_with_note(test::nikon_maker_note(note), "NIKON", endian::little));
    // The count has to be cleared between building the engine and reading, which is why this case
    // does not go through read_note.
    not_raw->raw_image_count = 0;
    not_raw->read_tiff_file(0);
    EXPECT_EQ(not_raw->tiff_ifd_count, 1);
}

TEST(MakerNoteTags, WhiteBalanceRules) {
    struct row {
        const char* name;
        std::function<void(tiff_ifd&)> add;
        const char* make;
        float expected[4];
    };
    // Types 3 and 4 are the TIFF codes for 16-bit and 32-bit unsigned values.
    auto shorts = [](uint16_t tag, std::vector<int64_t> v) { return [=](tiff_ifd& d) { d.add(tag, 3, v); }; };
    auto longs = [](uint16_t tag, std::vector<int64_t> v) { return [=](tiff_ifd& d) { d.add(tag, 4, v); }; };
    // Thirty values fall within the counts for which tag 4 is read, so the index at position 7 is
    // taken up before tag 0x29 needs it.
    std::vector<int64_t> index_and_blocks(30, 0);
    index_and_blocks[7] = 19; // white-balance index 19 is past the digit table: block 0
    std::vector<int64_t> canon_582(582, 0), canon_653(653, 0);
    // The number of values tells the Canon layouts apart: the balance starts at position 25 of 582
    // values and at position 34 of 653.
    canon_582[25] = 10, canon_582[26] = 20, canon_582[27] = 30, canon_582[28] = 40;
    canon_653[34] = 11, canon_653[35] = 21, canon_653[36] = 31, canon_653[37] = 41;
    std::vector<uint8_t> nrw(100, 0);
    std::memcpy(nrw.data(), "NRW 0101", 8);
    // Red and blue are scaled by four, 100 to 400 and 50 to 200, while the two greens are added: 1
    // + 2 = 3.
    nrw[10 + 46] = 100, nrw[10 + 50] = 1, nrw[10 + 54] = 2, nrw[10 + 58] = 50;
    std::vector<uint8_t> xe80(256, 0);
    // The two values are turned into multipliers by fixed factors, so the expected results below
    // are written as the same products: about 1.07 for red and 0.44 for blue.
    xe80[48] = 0x80, xe80[50] = 0x40;
    std::vector<uint8_t> f00(614, 0);
    f00[176] = 2, f00[178] = 3;
    // Where a rule supplies just red and blue, green keeps its preset 1 and the fourth entry stays
    // 0. Rules with four values in file order commonly swap the last two, so 1, 2, 3, 4 is
    // expected as 1, 2, 4, 3.
    const row rows[] = {
        {"0xC",
         [](tiff_ifd& d) {
             d.add_reals(0xC, 5, {2, 3});
         },
         "Maker",
         {0, 1, 0, 0}}, // count 2: no effect
        {"0x29",
         [&](tiff_ifd& d) {
             // Index 19 selects block 0, which starts after eight bytes. Its four longs 1, 2, 3, 4
             // have the first pair swapped on the way in.
             d.add(4, 3, index_and_blocks).add_bytes(0x29, 1, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                                               2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
         },
         "Maker",
         {2, 1, 3, 4}},
        {"0xA1",
         [](tiff_ifd& d) {
             std::vector<uint8_t> v(152, 0);
             v[140] = 5, v[144] = 6, v[148] = 7;
             d.add_bytes(0xA1, 7, v);
         },
         "Maker",
         {5, 6, 7, 0}},
        {"0xA4",
         [](tiff_ifd& d) {
             d.add(0xA4, 3, {8, 9, 10});
         },
         "Maker",
         {8, 9, 10, 0}},
        {"0x201", shorts(0x201, {1, 2, 3, 4}), "Maker", {1, 2, 4, 3}},
        {"0x1017/0x1018", [](tiff_ifd& d) { d.add(0x1017, 3, {512}).add(0x1018, 3, {768}); }, "Maker", {2, 1, 3, 0}},
        {"PENTAX 0x1B/0x1C", [](tiff_ifd& d) { d.add(0x1C, 3, {512}).add(0x1B, 3, {768}); }, "PENTAX", {2, 1, 3, 0}},
        {"0x1B elsewhere", [](tiff_ifd& d) { d.add(0x1C, 3, {512}); }, "Maker", {0, 1, 0, 0}},
        // The two-value balance is big-endian whatever the note's order.
        {"0x2011",
         [](tiff_ifd& d) {
             // The bytes are given raw so that the builder cannot reorder them: 01 00 and 04 00
             // are 256 and 1024 as big-endian shorts, or 1 and 4 after division by 256.
             d.add_bytes(0x2011, 3, {1, 0, 4, 0}, 2);
         },
         "Maker",
         {1, 1, 4, 0}},
        {"0x4001/582", shorts(0x4001, canon_582), "Canon", {10, 20, 40, 30}},
        {"0x4001/653", shorts(0x4001, canon_653), "Canon", {11, 21, 41, 31}},
        {"0xA021", longs(0xA021, {100, 200, 300, 400}), "Maker", {100, 200, 400, 300}},
        {"0xA021/0xA028",
         [](tiff_ifd& d) {
             // The second tag holds black levels that are subtracted from the balance read just
             // before: 100 - 1 = 99 and 200 - 2 = 198. They must follow the same swap, so 400 - 4
             // = 396 lands on colour 2 and 300 - 3 = 297 on colour 3.
             d.add(0xA021, 4, {100, 200, 300, 400}).add(0xA028, 4, {1, 2, 3, 4});
         },
         "Maker",
         {99, 198, 396, 297}},
        {"0x14 NRW", [&](tiff_ifd& d) { d.add_bytes(0x14, 7, nrw); }, "NIKON", {400, 3, 200, 0}},
        {"0xE80",
         [&](tiff_ifd& d) { d.add_bytes(0xE80, 7, xe80); },
         "Maker",
         {static_cast<float>(128 * 508 * 1.078 / 65536), 1, static_cast<float>(64 * 382 * 1.173 / 65536), 0}},
        {"0xF00/614", [&](tiff_ifd& d) { d.add_bytes(0xF00, 7, f00); }, "Maker", {2, 1, 3, 0}},
    };
    for (const row& r : rows) {
        tiff_ifd d;
        r.add(d);
        // A fresh engine per row keeps the multipliers of one rule from leaking into the next.
        auto e = read_bare_note(d, r.make);
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(e->camera_multipliers[c], r.expected[c]) << r.name << " " << c;
    }
}

TEST(MakerNoteTags, LevelsLocationsAndNames) {
    tiff_ifd d;
    d.add_ascii(7, "a model name that is long enough").add(8, test::tiff_long, {1234});
    d.add_ascii(9, "Owner of the camera").add(0x10, test::tiff_long, {0x80000170});
    d.add_ascii(0x15, "Name from the note").add(0x1012, test::tiff_short, {10, 11, 12, 13});
    d.add_bytes(0x8C, test::tiff_undefined, std::vector<uint8_t>(10, 1));
    // The mere presence of tag 0x2010 selects the Olympus decoder; its value here is 0.
    d.add(0x89, test::tiff_long, {4321}).add(0x2010, test::tiff_long, {0});
    auto e = read_bare_note(d, "Canon");
    EXPECT_STREQ(e->model2, "a model name that is long enough");
    EXPECT_EQ(e->image_number, 1234u);
    EXPECT_STREQ(e->artist, "Owner of the camera");
    EXPECT_EQ(e->unique_id, 0x80000170u);
    EXPECT_STREQ(e->model, "Name from the note");
    const uint32_t black[4] = {10, 11, 13, 12};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(e->channel_black[c], black[c]);
    EXPECT_NE(e->meta_offset, 0u);
    EXPECT_EQ(e->thumbnail_length, 4321u);
    EXPECT_EQ(e->raw_decoder, decoder_id::decode_olympus);

    tiff_ifd wide;
    // Black levels under 0x401 get the same swap of the last two as those under 0x1012, so channel
    // 2 receives 4. The image number is expected to be 8, the second of the three values under
    // 0x200.
    wide.add(0x401, test::tiff_long, {1, 2, 3, 4}).add(0x200, test::tiff_long, {7, 8, 9});
    // For this tag the length of the thumbnail is the byte count of the entry itself, 50, and not
    // a number stored in it.
    wide.add_bytes(0x100, test::tiff_undefined, std::vector<uint8_t>(50, 0xFF));
    auto f = read_bare_note(wide, "Maker");
    EXPECT_EQ(f->channel_black[2], 4u);
    EXPECT_EQ(f->image_number, 8u);
    EXPECT_EQ(f->thumbnail_length, 50u);
    // Without its conditions a rule does nothing: not Canon, a short text, not raw.
    auto g = parser_engine(file_with_note(test::headed_maker_note("", d, endian::little), "Maker", endian::little));
    g->raw_image_count = 0;
    g->read_tiff_file(0);
    EXPECT_STREQ(g->artist, "");
    EXPECT_STREQ(g->model, "");
}

TEST(MakerNoteTags, RawLocationOfTag81AndThumbnailNotes) {
    test::byte_writer raw_header(endian::little);
    // The header that tag 0x81 points to keeps its sizes after 41 bytes. The stored height counts
    // row pairs, so 1000 becomes 2000 rows, while the width of 3000 is taken as it stands.
    raw_header.fill(41).u16(1000).u16(3000);
    tiff_ifd thumbnail_ifd;
    thumbnail_ifd.add(257, test::tiff_long, {500}).add(258, test::tiff_long, {600});
    tiff_ifd d;
    d.add_directories(0x2020, {thumbnail_ifd}, test::tiff_ifd_type);
    auto e = read_bare_note(d);
    EXPECT_EQ(e->thumbnail_offset, 500u);
    EXPECT_EQ(e->thumbnail_length, 600u);

    tiff_ifd b028;
    tiff_ifd inner;
    // 136 and 137 are 0x88 and 0x89, the thumbnail tags of the note's own level; here they are
    // reached through the directory under 0xB028.
    inner.add(136, test::tiff_long, {700}).add(137, test::tiff_long, {800});
    b028.add_directories(0xB028, {inner});
    auto f = read_bare_note(b028);
    EXPECT_EQ(f->thumbnail_offset, 700u);
    EXPECT_EQ(f->thumbnail_length, 800u);

    tiff_ifd tag81;
    tag81.add_block_offsets(0x81, {raw_header.bytes()});
    auto g = read_bare_note(tag81);
    EXPECT_EQ(g->raw_height, 2000);
    EXPECT_EQ(g->raw_width, 3000);
    EXPECT_EQ(g->cfa_pattern, 0x61616161u);
}

TEST(MakerNoteTags, OrientationRecords) {
    // Tag 0xD: a mark 0xBBBB, then records of four bytes; 257 announces the orientation byte.
    tiff_ifd d;
    // The value opens with 0xAAAA, and the two nines show that the mark is searched for and not
    // expected at a fixed place. After it, 0 0 1 1 is 257 as a big-endian long, four bytes are
    // skipped, and the 2 that follows becomes orientation 5.
    d.add_bytes(0xD, test::tiff_undefined, {0xAA, 0xAA, 9, 9, 0xBB, 0xBB, 0, 0, 1, 1, 7, 7, 7, 7, 2, 0, 0, 0, 0, 0});
    auto e = parser_engine(file_with_note(test::headed_maker_note("", d, endian::big), "Maker", endian::big));
    e->read_tiff_file(0);
    EXPECT_EQ(e->orientation, 5);

    // Tag 0xE01: a walk of records, 0x76A43207 holds the orientation.
    test::byte_writer capture(endian::little);
    // After 22 bytes come the records: an id, 14 bytes and a length that includes its own four
    // bytes. The first has length 8 and thus four bytes of content, which the walk must skip
    // exactly to land on the second id.
    capture.fill(22).u32(0x11111111).fill(14).u32(8).fill(4);
    capture.u32(0x76A43207).fill(14).u32(6).u16(3).fill(30);
    tiff_ifd n;
    n.add_bytes(0xE01, test::tiff_undefined, capture.bytes());
    EXPECT_EQ(read_bare_note(n)->orientation, 3);

    tiff_ifd konica;
    std::vector<uint8_t> settings(170, 0);
    // Of the 170 bytes this one alone is not zero, so orientation 6 can come from nowhere else.
    // The count also lies outside the range in which tag 4 is read as exposure data.
    settings[141] = 76;
    konica.add_bytes(4, test::tiff_undefined, settings);
    EXPECT_EQ(read_bare_note(konica, "KONICA MINOLTA", endian::big)->orientation, 6);
}

TEST(MakerNoteTags, SerialDigitsFeedTheKeyAndTextWithoutTerminatorStaysInItsValue) {
    // The serial is only visible through the key it selects: equal keys give equal balances.
    auto with_serial = [](std::vector<uint8_t> serial) {
        const uint8_t count[4] = {1, 2, 3, 4};
        // The size matches a version 0200 value: four bytes of version, 280 before the block and
        // 324 of block. The content need not be a real balance, because the same bytes decrypted
        // with different keys give different multipliers.
        std::vector<uint8_t> value(4 + 280 + 324, 0x33);
        std::copy_n("0200", 4, value.begin());
        tiff_ifd note;
        note.add_bytes(0x1D, test::tiff_ascii, serial).add_bytes(0x97, test::tiff_undefined, value);
        note.add_bytes(0xA7, test::tiff_undefined, {count[0], count[1], count[2], count[3]});
        return read_note(test::nikon_maker_note(note), "NIKON")->camera_multipliers[0];
    };
    // "12" and "1R" give the same serial: a non-digit counts by its code modulo ten ('R' = 82).
    EXPECT_EQ(with_serial({'1', '2', 0}), with_serial({'1', 'R', 0}));
    EXPECT_NE(with_serial({'1', '2', 0}), with_serial({'1', '3', 0}));
    // Without a terminator the serial ends with its value: the bytes after it do not count.
    EXPECT_EQ(with_serial({'1', '2', '7', '7', '7'}), with_serial({'1', '2', '7', '7', '7', 0}));
}

TEST(MakerNoteTags, KonicaNotesAreScannedForTheirBalance) {
    test::byte_writer body(endian::big);
    // The window holds red, blue and the two greens of 256 in that order of the file.
    body.text("KC").fill(8).u16(1).u16(300).u16(500).u16(256).u16(256).u16(1);
    tiff_ifd exif;
    exif.add_bytes(37500, test::tiff_undefined, body.bytes());
    tiff_ifd ifd0;
    ifd0.add_ascii(271, "KONICA").add_directories(34665, {exif});
    auto e = parser_engine(tiff_file(ifd0));
    e->raw_data_offset = 1 << 20;
    e->read_tiff_file(0);
    // The scan recognises the balance by its two equal greens of 256. The 300 and 500 before them
    // become red and blue, while the ones at either end of the run are left out.
    const float expected[4] = {300, 256, 500, 256};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(e->camera_multipliers[c], expected[c]);
    // The note's values are big-endian in a little-endian file, so the scan has to put the order
    // back when it is done.
    EXPECT_EQ(e->byte_order, 0x4949);
}

} // namespace
} // namespace tolvex
