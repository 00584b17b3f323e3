// Crafted TIFF structures end quietly: pointers past the end, counts in the billions, cycles through
// sub-directories and maker notes, directories that give their slot back, unknown types, endless texts.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "engine/parse/parse_bounds.h"
#include "tests/engine/parse/parser_engine.h"
#include "tests/support/tiff_builder.h"

namespace tolvex {
namespace {

using test::endian;
using test::parser_engine;
using test::tiff_file;
using test::tiff_ifd;

// The walk ends with every bound kept: depth back to zero, the tables and the record list within limits.
std::unique_ptr<c_tolvex_core> walk(const std::vector<uint8_t>& bytes, const char* make = "NIKON CORPORATION") {
    auto e = parser_engine(bytes);
    std::strcpy(e->make, make);
    e->read_tiff_file(0);
    e->select_raw_directory();
    EXPECT_EQ(e->tiff_nesting, 0);
    EXPECT_LE(e->tiff_ifd_count, 10);
    EXPECT_LE(e->ifd_records.size(), max_ifd_records);
    return e;
}

TEST(TiffRobustness, PointersPastTheEndHaveNoEffect) {
    const uint16_t pointer_tags[] = {330,   34665, 34853, 33424, 65024,  50459, 50740, 61440, 0x7250, 34310,
                                     46274, 50454, 271,   273,   0x7200, 50830, 291,   37500, 46279,  33422};
    for (uint32_t offset : {0xFFFFFFF0u, 0x7FFFFFFFu, 0x00100000u})
        for (uint16_t tag : pointer_tags)
            for (uint16_t type : {test::tiff_long, test::tiff_undefined, test::tiff_ifd_type}) {
                tiff_ifd d;
                d.add(256, test::tiff_long, {640}).add_literal(tag, type, 100, offset);
                d.add(0x7201, test::tiff_long, {64}); // gives a private-area offset a length
                auto e = walk(tiff_file(d));
                EXPECT_EQ(e->tiff_ifds[0].width, 640) << tag;
            }
}

TEST(TiffRobustness, CountsInTheBillionsEndWithTheFileOrHaveNoEffect) {
    const uint16_t counted_tags[] = {330, 258, 50715, 50454, 50830, 291, 46, 34675, 50710, 33422, 50723, 324};
    for (uint16_t tag : counted_tags)
        for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x40000001u}) {
            tiff_ifd d;
            d.add_literal(tag, test::tiff_short, count, 8);
            walk(tiff_file(d));
        }
    // The same in maker notes, whose scans walk their value.
    for (uint16_t tag : {0x1D, 0xD, 0xE01, 0x4001, 0x97, 0x14, 0xA4})
        for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFF0u}) {
            tiff_ifd note;
            note.add_literal(tag, test::tiff_undefined, count, 8);
            tiff_ifd exif;
            exif.add_maker_note(test::headed_maker_note("", note, endian::little));
            tiff_ifd d;
            d.add_directories(34665, {exif});
            walk(tiff_file(d));
        }
}

TEST(TiffRobustness, CyclesThroughSubDirectoriesAndMakerNotesEnd) {
    // The Nikon preview pointer leads back to IFD0, whose EXIF directory holds the note again.
    tiff_ifd note;
    note.add_literal(0x11, test::tiff_long, 1, 8); // relative to the note's own header: lands on its directory
    tiff_ifd exif;
    exif.add_maker_note(test::nikon_maker_note(note));
    tiff_ifd ifd0;
    ifd0.add_directories(34665, {exif}).add_literal(330, test::tiff_long, 1, 8).next_offset(8);
    auto e = walk(tiff_file(ifd0));
    EXPECT_EQ(e->tiff_ifd_count, 10);

    // Notes nested in notes: an Olympus note whose nested directory points back at the note.
    tiff_ifd olympus_note;
    olympus_note.add_literal(0x2040, test::tiff_long, 1, 0).add_literal(0x2020, test::tiff_long, 1, 0);
    tiff_ifd olympus_exif;
    olympus_exif.add_maker_note(test::olympus_maker_note(olympus_note));
    tiff_ifd olympus;
    olympus.add_directories(34665, {olympus_exif});
    walk(tiff_file(olympus), "OLYMPUS");
}

TEST(TiffRobustness, DirectoriesThatGiveTheirSlotBackAreBoundedByDepthAndBudget) {
    // Ten levels of directories, each of 500 entries that all enter the next level: without bounds the
    // walk would take 500 to the power of the depth steps. The private directory's offsets count from
    // its value, which all entries of a level share.
    test::byte_writer w(endian::little);
    w.text("II").u16(42).u32(8);
    constexpr int levels = 10, entries = 500;
    auto directory = [](int k) { return 8u + 8000u * k; };
    auto value = [&](int k) { return directory(k) + 7000u; };
    for (int k = 0; k < levels; ++k) {
        const uint32_t base = k == 0 ? 0 : value(k - 1);
        w.fill(directory(k) - w.size()).u16(entries);
        for (int i = 0; i < entries; ++i)
            w.u16(50459).u16(test::tiff_undefined).u32(8).u32(value(k) - base);
        w.u32(0).fill(value(k) - w.size()).text("II").u16(0).u32(directory(k + 1) - value(k));
    }
    auto e = walk(w.take());
    EXPECT_EQ(e->tiff_parse_work, tiff_parse_budget);
    EXPECT_EQ(e->ifd_records.size(), max_ifd_records);
    EXPECT_EQ(e->byte_order, 0x4949);
    EXPECT_EQ(e->white_level, 0xFFFFu);
}

TEST(TiffRobustness, UnknownTypesAndEndlessTextsStayBounded) {
    tiff_ifd d;
    for (uint16_t type : {0, 14, 99, 0xFFFF}) {
        d.add_literal(33434, type, 1, 0x41414141).add_literal(37386, type, 9, 0x41414141);
        d.add_literal(50721, type, 9, 0x41414141).add_literal(50714, type, 4, 0x41414141);
    }
    std::string text(5000, 'x');
    d.add_ascii(271, text, false).add_ascii(305, text, false).add_ascii(270, text, false);
    auto e = walk(tiff_file(d));
    EXPECT_EQ(std::strlen(e->make), 63u);
    EXPECT_EQ(std::strlen(e->description), 511u);
}

TEST(TiffRobustness, TheRecordListStopsAtItsLimit) {
    // An EXIF directory of two thousand maker notes, each one record.
    tiff_ifd exif;
    for (int i = 0; i < 2000; ++i)
        exif.add_literal(37500, test::tiff_undefined, 2, 0);
    auto e = walk(tiff_file(tiff_ifd().add_directories(34665, {exif})), "Maker");
    EXPECT_EQ(e->ifd_records.size(), max_ifd_records);
}

} // namespace
} // namespace tolvex
