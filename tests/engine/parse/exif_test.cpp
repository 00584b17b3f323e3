// The EXIF and GPS directories, the date reader with its local-time conversion, the thumbnail note and
// Kodak's private directory, each reached through its pointer tag in a builder-made file.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "tests/engine/parse/parser_engine.h"
#include "tests/engine/parse/utc_zone.h"
#include "tests/support/tiff_builder.h"

namespace tolvex {
namespace {

using test::endian;
using test::parser_engine;
using test::tiff_file;
using test::tiff_ifd;

// Places the directory behind pointer_tag in a first directory that otherwise holds only the
// maker. The maker is added first, so it is known by the time the nested directory is read, which
// matters for the Kodak-only tags.
std::unique_ptr<c_tolvex_core> read_with(uint16_t pointer_tag, const tiff_ifd& directory, const char* make = "Maker",
                                         endian order = endian::little) {
    tiff_ifd ifd0;
    ifd0.add_ascii(271, make).add_directories(pointer_tag, {directory});
    auto e = parser_engine(tiff_file(ifd0, order));
    e->read_tiff_file(0);
    return e;
}

// The dates below are read as local time; the tests fix the zone so the seconds are known.
class LocalTime : public ::testing::Test {
    // As a fixture member it is constructed before each test body and destroyed after it, so the
    // zone is set whenever a date is converted.
    test::utc_zone zone_;
};

TEST(ExifDirectory, ExposureTagsAndTheApexForms) {
    tiff_ifd exif;
    exif.add_reals(33434, test::tiff_rational, {0.004}).add_reals(33437, test::tiff_rational, {8});
    exif.add(34855, test::tiff_short, {400}).add_reals(37386, test::tiff_rational, {50});
    auto e = read_with(34665, exif);
    EXPECT_FLOAT_EQ(e->shutter, 0.004f);
    EXPECT_FLOAT_EQ(e->aperture, 8);
    EXPECT_FLOAT_EQ(e->iso_speed, 400);
    EXPECT_FLOAT_EQ(e->focal_length, 50);
    // The first directory and the EXIF directory are both recorded. ASSERT stops the test here if
    // not, since the next line indexes the second record.
    ASSERT_EQ(e->ifd_records.size(), 2u);
    EXPECT_EQ(e->ifd_records[1].tag, 34665);

    struct row {
        double shutter_value, aperture_value;
        float shutter, aperture;
    };
    // A shutter value of 10 is 1/1024 s; -130 would be 2^130 s and is not stored.
    for (row r : {row{10, 5, 1.0f / 1024, static_cast<float>(std::pow(2.0, 2.5))}, row{-130, 300, 0, 0}}) {
        tiff_ifd apex;
        apex.add_reals(37377, test::tiff_srational, {r.shutter_value})
            .add_reals(37378, test::tiff_rational, {r.aperture_value});
        auto f = read_with(34665, apex);
        EXPECT_FLOAT_EQ(f->shutter, r.shutter) << r.shutter_value;
        EXPECT_FLOAT_EQ(f->aperture, r.aperture) << r.aperture_value;
    }
}

TEST(ExifDirectory, KodakSizesAndTheFilterPattern) {
    tiff_ifd exif;
    exif.add(40962, test::tiff_long, {3000}).add(40963, test::tiff_long, {2000});
    exif.add_bytes(41730, test::tiff_undefined, {2, 0, 2, 0, 1, 0, 2, 1}); // 2 x 2 (in file order): G R / B G
    auto kodak = read_with(34665, exif, "EASTMAN KODAK");
    EXPECT_EQ(kodak->raw_width, 3000);
    EXPECT_EQ(kodak->raw_height, 2000);
    // The four colours go into two-bit cells from the lowest up and are repeated in all four
    // bytes: 1, 0, 2, 1 is 01 10 00 01, giving 0x61616161.
    EXPECT_EQ(kodak->exif_cfa_pattern,
              0x01010101u * 1 | 0x01010101u * 0 << 2 | 0x01010101u * 2 << 4 | 0x01010101u * 1 << 6);
    auto other = read_with(34665, exif);
    // Tags 40962 and 40963 set the raw size for the Kodak maker but not for "Maker".
    EXPECT_EQ(other->raw_width, 0);

    tiff_ifd other_dimensions;
    // These dimensions are not 2 x 2 in either byte order: they read as 3 and 2, or as 768 and
    // 512. The pattern is then left at 0.
    other_dimensions.add_bytes(41730, test::tiff_undefined, {0, 3, 0, 2, 1, 0, 2, 1});
    EXPECT_EQ(read_with(34665, other_dimensions)->exif_cfa_pattern, 0u);
}

TEST_F(LocalTime, DatesAreLocalTimeAndOnlyCompleteDatesAfter1970Count) {
    struct row {
        const char* text;
        int64_t expected;
    };
    // The timestamp starts at 7, so a rejected date is recognised by the 7 surviving. In UTC the
    // 1969 date is second -1 and is refused, while one second into 1970 is accepted as 1.
    const row rows[] = {
        {"2004:06:09 16:02:35", 1086796955},
        {"2004:06:09 16:02", 7}, // fewer than six numbers: unchanged
        {"1969:12:31 23:59:59", 7},
        {"1970:01:01 00:00:01", 1},
    };
    for (const row& r : rows) {
        tiff_ifd d;
        d.add_ascii(306, r.text);
        auto e = parser_engine(tiff_file(d));
        e->timestamp = 7;
        e->read_tiff_file(0);
        EXPECT_EQ(e->timestamp, r.expected) << r.text;
    }
    tiff_ifd exif;
    // The same date form is also accepted from tag 36868 inside the EXIF directory.
    exif.add_ascii(36868, "2001:02:03 04:05:06");
    EXPECT_EQ(read_with(34665, exif)->timestamp, 981173106);

    // One container stores the date backwards.
    std::string date = "2004:06:09 16:02:35";
    // The stream holds just the 19 mirrored characters, without a terminator; the argument 1 asks
    // for the reversed reading.
    auto e = parser_engine(std::vector<uint8_t>(date.rbegin(), date.rend()));
    e->read_timestamp(1);
    EXPECT_EQ(e->timestamp, 1086796955);
}

TEST(GpsDirectory, FillsTheWordsOfEachTag) {
    tiff_ifd gps;
    gps.add_bytes(1, test::tiff_ascii, {'N', 0}).add_bytes(3, test::tiff_ascii, {'E', 0});
    gps.add(5, test::tiff_byte, {1});
    // Each rational takes two words, numerator then denominator. Tag 2 fills words 0 to 5, so the
    // seconds 1234/100 leave 100 in word 5; tag 4 starts at word 6, tag 7 at 12 and tag 6 at 18.
    gps.add_rationals(2, test::tiff_rational, {{52, 1}, {31, 1}, {1234, 100}});
    gps.add_rationals(4, test::tiff_rational, {{13, 1}, {24, 1}, {5678, 100}});
    gps.add_rationals(6, test::tiff_rational, {{345, 10}});
    gps.add_rationals(7, test::tiff_rational, {{12, 1}, {30, 1}, {15, 1}});
    gps.add_ascii(18, "WGS-84 with a long tail").add_ascii(29, "2004:06:09");
    auto e = read_with(34853, gps, "Maker", endian::big);
    const uint32_t* g = e->gps_data;
    EXPECT_EQ(g[29], uint32_t{'N'});
    EXPECT_EQ(g[30], uint32_t{'E'});
    EXPECT_EQ(g[31], 1u);
    EXPECT_EQ(g[0], 52u);
    EXPECT_EQ(g[5], 100u);
    EXPECT_EQ(g[6], 13u);
    EXPECT_EQ(g[10], 5678u);
    EXPECT_EQ(g[12], 12u);
    EXPECT_EQ(g[16], 15u);
    EXPECT_EQ(g[18], 345u);
    EXPECT_EQ(g[19], 10u);
    char datum[12], date[12];
    // The texts are stored as characters inside the 32-bit words, 12 bytes each from words 20 and
    // 23. The datum keeps 11 characters and a terminator.
    std::memcpy(datum, g + 20, 12);
    std::memcpy(date, g + 23, 12);
    EXPECT_STREQ(datum, "WGS-84 with");
    EXPECT_STREQ(date, "2004:06:09");
    // The date ends with word 25, so the word after it must still be zero.
    EXPECT_EQ(g[26], 0u);
    EXPECT_EQ(e->ifd_records.size(), 1u); // the GPS directory is not listed
}

TEST(KodakDirectory, BalanceFromPresetsAndFromTheTemperaturePolynomial) {
    // Preset index 2 through tag 1020; 2132 gives the factors, 2142 the polynomial at 5200 K.
    tiff_ifd k;
    k.add(1020, test::tiff_long, {2}).add(2118, test::tiff_long, {5200});
    k.add_reals(2132, test::tiff_rational, {2, 1, 4});
    // Each channel has four coefficients, evaluated at 5200 / 100 = 52. Channel 0 gives 1 + 0.5 *
    // 52 = 27; times its factor 2 that is 54, and 2048 / 54 is about 37.9.
    k.add_reals(2142, test::tiff_double, {1, 0.5, 0, 0, 2, 0, 0, 0, 1, 0, 0.01, 0});
    k.add(6020, test::tiff_short, {200}).add(64019, test::tiff_short, {3000}).add(64020, test::tiff_short, {1998});
    auto e = read_with(33424, k);
    EXPECT_FLOAT_EQ(e->camera_multipliers[0], static_cast<float>(2048 / ((1 + 0.5 * 52) * 2)));
    EXPECT_FLOAT_EQ(e->camera_multipliers[1], static_cast<float>(2048 / (2.0 * 1)));
    EXPECT_FLOAT_EQ(e->camera_multipliers[2], static_cast<float>(2048 / ((1 + 0.01 * 52 * 52) * 4)));
    EXPECT_FLOAT_EQ(e->iso_speed, 200);
    EXPECT_EQ(e->width, 3000);
    EXPECT_EQ(e->height, 1998); // (1998 + 1) with the lowest bit cleared

    tiff_ifd preset;
    // Index 3 makes 64041 the balance record, and its three values are used directly as
    // multipliers. Height 1999 becomes 2000, the other case of the rounding to an even number.
    preset.add(64013, test::tiff_byte, {3})
        .add(64041, test::tiff_long, {500, 600, 700})
        .add(64020, test::tiff_short, {1999});
    auto f = read_with(65024, preset);
    EXPECT_EQ(f->camera_multipliers[0], 500);
    EXPECT_EQ(f->camera_multipliers[2], 700);
    EXPECT_EQ(f->height, 2000);

    std::vector<int64_t> block(72, 0);
    // In tag 1021 the balance sits at entries 20 to 22 and is inverted against 2048: 1024 gives 2,
    // 2048 gives 1 and 512 gives 4.
    block[20] = 1024, block[21] = 2048, block[22] = 512;
    tiff_ifd measured;
    measured.add(1021, test::tiff_short, block).add(2317, test::tiff_short, {5, 6, 7});
    auto g = read_with(33424, measured);
    EXPECT_FLOAT_EQ(g->camera_multipliers[0], 2);
    EXPECT_FLOAT_EQ(g->camera_multipliers[1], 1);
    EXPECT_FLOAT_EQ(g->camera_multipliers[2], 4);
    // The table has only three entries; its last value, 7, is carried on to index 4095.
    EXPECT_EQ(g->tone_curve[4095], 7);

    // The same directory with its entry count declared as 1025 is refused as a whole, so the width
    // of 3000 it contains is never stored.
    tiff_ifd too_long = k;
    too_long.declared_count(1025);
    EXPECT_EQ(read_with(33424, too_long)->width, 0);
}

} // namespace
} // namespace tolvex
