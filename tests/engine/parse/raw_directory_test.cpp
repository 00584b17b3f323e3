// The choice after the TIFF walk: which record is the raw directory, which decoder reads it, when a file
// is not raw, and which record is the thumbnail. Records are set directly; the walk has its own tests.
#include <cstring>
#include <gtest/gtest.h>

#include "tests/engine/parse/parser_engine.h"

namespace tolvex {
namespace {

using test::parser_engine;

// Fills only the five fields that most rules look at. A case that depends on an offset, byte
// count, photometric value, orientation or tile size has to set it on the result. Leaving out the
// last argument gives a single-sample record, and the sample count decides whether compression 6
// is a candidate and which records can be the thumbnail.
tiff_directory record(int32_t width, int32_t height, int32_t bits, int32_t compression, int32_t samples = 1) {
    tiff_directory d;
    d.width = width;
    d.height = height;
    d.bits_per_sample = bits;
    d.compression = compression;
    d.samples = samples;
    return d;
}

// Builds an engine over no bytes at all, since the selection is driven by the records alone. They
// go into tiff_ifds in list order and the count grows with them, so the order in the braces is the
// directory order that the tie and orientation rules depend on.
std::unique_ptr<c_tolvex_core> with_records(std::initializer_list<tiff_directory> records) {
    auto e = parser_engine({});
    for (const tiff_directory& d : records)
        e->tiff_ifds[e->tiff_ifd_count++] = d;
    // A make that is not Kodak, so the eight-bit rule applies unless a test overwrites it before
    // calling select_raw_directory().
    std::strcpy(e->make, "Maker");
    return e;
}

// The two 100 x 80 records tie on size and differ in offset and depth. Offset 1000 and 12 bits
// must both come from the first, which shows that the deeper 14-bit record does not win the tie.
// The 10 x 10 record in front shows that being first is not enough.
TEST(RawDirectory, TheLargestRecordWinsAndAnEarlierOneOfEqualSize) {
    tiff_directory first = record(100, 80, 12, 1), second = record(100, 80, 14, 1);
    first.data_offset = 1000;
    first.orientation = 6;
    first.tile_width = 16;
    second.data_offset = 2000;
    auto e = with_records({record(10, 10, 8, 1, 3), first, second});
    e->select_raw_directory();
    EXPECT_EQ(e->raw_width, 100);
    EXPECT_EQ(e->raw_height, 80);
    EXPECT_EQ(e->raw_data_offset, 1000u);
    EXPECT_EQ(e->bits_per_sample, 12);
    EXPECT_EQ(e->tiff_orientation, 6);
    EXPECT_EQ(e->tile_width, 16u);
    // No tile length was set on the record, so the largest signed 32-bit value stands in and no
    // image is ever cut by it.
    EXPECT_EQ(e->tile_length, 0x7FFFFFFFu);
}

// With compression 6 the sample count decides: three samples leave the width at 0 and the decoder
// at none, while one sample makes the same size a lossless JPEG raw. Finding no candidate does not
// mark the file as not raw, so the image count keeps the 1 set by parser_engine().
TEST(RawDirectory, ThreeSampleJpegsAndOversizedRecordsAreNoCandidates) {
    auto jpeg = with_records({record(4000, 3000, 8, 6, 3)});
    jpeg->select_raw_directory();
    EXPECT_EQ(jpeg->raw_width, 0);
    EXPECT_EQ(jpeg->raw_decoder, decoder_id::none);
    EXPECT_EQ(jpeg->raw_image_count, 1u);

    // 0x10000 is one more than 16 bits can hold, and the other record has a negative width.
    // Neither may reach raw_width.
    auto oversized = with_records({record(0x10000, 2, 16, 1), record(-1, 5, 16, 1)});
    oversized->select_raw_directory();
    EXPECT_EQ(oversized->raw_width, 0);

    auto single_sample_jpeg = with_records({record(4000, 3000, 12, 6, 1)});
    single_sample_jpeg->select_raw_directory();
    EXPECT_EQ(single_sample_jpeg->raw_decoder, decoder_id::decode_lossless_jpeg);
}

// An orientation of 0 counts as not given, so the first record is passed over and the 3 of the
// second is taken before the 5 of the third.
TEST(RawDirectory, TheLowestNumberedDirectoryWithAnOrientationGivesIt) {
    tiff_directory a = record(10, 10, 8, 6, 3), b = record(100, 100, 12, 1), c = record(20, 20, 8, 6, 3);
    a.orientation = 0;
    b.orientation = 3;
    c.orientation = 5;
    auto e = with_records({a, b, c});
    e->select_raw_directory();
    EXPECT_EQ(e->tiff_orientation, 3);
}

TEST(RawDirectory, CompressionAndDepthChooseTheDecoder) {
    // The width is a multiple of ten, so the size formulas come out exact: w * h * 8 / 5 is 15360
    // bytes, the same as (w + 9) / 10 * 16 * h, or 16 bytes for every ten samples. Two bytes per
    // sample give 19200.
    constexpr int32_t w = 120, h = 80;
    // The first four fields go into the record and the rest are what the engine must hold
    // afterwards. bits_after and raw_height are listed because some codings change them.
    struct row {
        int32_t compression, bits, photometric, byte_count;
        decoder_id decoder;
        uint32_t flags;
        int32_t bits_after;
        uint16_t raw_height;
    };
    // Several codings are told apart by byte count alone. For 32767, 9600 bytes are one per sample
    // and give ARW2 with the depth set to 12. 19200 bytes are 153600 bits, exactly 120 x 80 x 16,
    // and read as unpacked. 28800 bytes fit neither and give the older ARW decoder with eight more
    // rows. For 34713, 15360 is packed, 19200 unpacked, and another count such as 77 compressed.
    const row rows[] = {
        {1, 12, 32803, w * h * 8 / 5, decoder_id::decode_packed, 81, 12, h}, // packed 12-bit by its size
        {1, 16, 32803, w * h * 8 / 5, decoder_id::decode_packed, 81, 12, h},
        {1, 16, 32803, w * h * 2, decoder_id::decode_unpacked, 0, 16, h},
        {1, 14, 32803, w * h * 2, decoder_id::decode_unpacked, 0, 14, h},
        {1, 8, 32803, w * h, decoder_id::decode_eight_bit, 0, 8, h},
        {1, 12, 2, w * h * 2, decoder_id::decode_packed, 6, 12, h},
        {1, 10, 32803, w * h * 2, decoder_id::none, 0, 10, h},
        {7, 16, 32803, 5, decoder_id::decode_lossless_jpeg, 0, 16, h},
        {99, 12, 32803, 5, decoder_id::decode_lossless_jpeg, 0, 12, h},
        {262, 12, 32803, 5, decoder_id::decode_kodak_262, 0, 12, h},
        {32767, 16, 32803, w * h, decoder_id::decode_sony_arw2, 0, 12, h},
        {32767, 8, 32803, w * h * 3, decoder_id::decode_sony_arw, 0, 8, h + 8},
        {32767, 16, 32803, w * h * 2, decoder_id::decode_unpacked, 80, 16, h},
        {32769, 12, 32803, 5, decoder_id::decode_packed, 1, 12, h},
        {32770, 16, 32803, 5, decoder_id::decode_unpacked, 0, 16, h},
        {32773, 8, 32803, 5, decoder_id::decode_eight_bit, 0, 8, h},
        {32867, 12, 32803, 5, decoder_id::none, 0, 12, h},
        {34713, 12, 32803, (w + 9) / 10 * 16 * h, decoder_id::decode_packed, 1, 12, h},
        {34713, 12, 32803, w * h * 2, decoder_id::decode_unpacked, 4, 12, h},
        {34713, 12, 32803, 77, decoder_id::decode_nikon_compressed, 0, 12, h},
        {34892, 8, 32803, 5, decoder_id::decode_none, 0, 8, h},
        {65000, 8, 2, 5, decoder_id::decode_kodak_rgb, 0, 8, h},
        {65000, 8, 6, 5, decoder_id::decode_kodak_ycbcr, 0, 8, h},
        {65000, 12, 32803, 5, decoder_id::decode_kodak_65000, 0, 12, h},
        {65000, 12, 1, 5, decoder_id::none, 0, 12, h},
        {65535, 12, 32803, 5, decoder_id::decode_pentax_huffman, 0, 12, h},
    };
    for (const row& r : rows) {
        tiff_directory d = record(w, h, r.bits, r.compression);
        d.photometric = r.photometric;
        d.byte_count = r.byte_count;
        auto e = with_records({d});
        std::strcpy(e->make, "KODAK"); // keeps the eight-bit rule out of the way
        e->select_raw_directory();
        EXPECT_EQ(e->raw_decoder, r.decoder) << r.compression << "/" << r.bits;
        EXPECT_EQ(e->decoder_flags, r.flags) << r.compression << "/" << r.bits;
        EXPECT_EQ(e->bits_per_sample, r.bits_after) << r.compression << "/" << r.bits;
        EXPECT_EQ(e->raw_height, r.raw_height) << r.compression << "/" << r.bits;
        // Holds for the rows that end with decoder none too: a known coding without a matching
        // decoder still counts as raw, unlike the unknown coding 5 below.
        EXPECT_EQ(e->raw_image_count, 1u) << r.compression << "/" << r.bits;
    }
    // Nikon's uncompressed big-endian form also sets the byte order; an unknown coding is not raw.
    tiff_directory nikon = record(w, h, 12, 34713);
    // 19200 bytes, two per sample, select the uncompressed form. The engine starts as 0x4949, so
    // 0x4D4D below can only come from the selection.
    nikon.byte_count = w * h * 2;
    auto e = with_records({nikon});
    e->select_raw_directory();
    EXPECT_EQ(e->byte_order, 0x4D4D);
    auto unknown = with_records({record(w, h, 12, 5)});
    unknown->select_raw_directory();
    EXPECT_EQ(unknown->raw_image_count, 0u);
    // A decoder chosen by a tag stays.
    auto chosen = with_records({record(w, h, 12, 1)});
    chosen->raw_decoder = decoder_id::decode_olympus;
    chosen->select_raw_directory();
    EXPECT_EQ(chosen->raw_decoder, decoder_id::decode_olympus);
}

TEST(RawDirectory, NotRawRulesForFilesThatAreNoDng) {
    // expected is the raw image count afterwards, where 0 means the file was judged not raw.
    struct row {
        int32_t samples, bits, compression, byte_count;
        const char* make;
        const char* model2;
        uint32_t dng_version;
        uint32_t expected;
    };
    // Each accepted row departs from a rejected one in a single field, so it shows which condition
    // lifts the rule. Both Kodak spellings must pass, whatever the letter case or the words before
    // the name.
    const row rows[] = {
        {3, 16, 1, 100, "Maker", "", 0, 0},     // an RGB image
        {3, 16, 1, 0, "Maker", "", 0, 1},       // without a byte count it may still be raw
        {3, 14, 1, 100, "Maker", "", 0, 1},     // 14 bits are a raw depth
        {3, 16, 32769, 100, "Maker", "", 0, 1}, // so are these two codings
        {3, 16, 32770, 100, "Maker", "", 0, 1},
        {3, 16, 1, 100, "Maker", "", 0x01040000, 1}, // DNG files are exempt
        {1, 8, 1, 100, "Maker", "", 0, 0},           // eight bits only for some makers
        {1, 8, 1, 100, "EASTMAN KODAK", "", 0, 1},
        {1, 8, 1, 100, "Kodak", "", 0, 1},
        {1, 8, 1, 100, "Maker", "DEBUG RAW 2", 0, 1},
    };
    for (const row& r : rows) {
        tiff_directory d = record(64, 64, r.bits, r.compression, r.samples);
        d.byte_count = r.byte_count;
        auto e = with_records({d});
        // These have to follow with_records(), which writes its own make, and come before the
        // selection that reads them.
        std::strcpy(e->make, r.make);
        std::strcpy(e->model2, r.model2);
        e->dng_version = r.dng_version;
        e->select_raw_directory();
        EXPECT_EQ(e->raw_image_count, r.expected) << r.samples << " " << r.bits << " " << r.make;
    }
}

// Only three-sample records compete, which rules out the larger 1000 x 1000 one. The 2000 x 2000
// record has the samples but is passed over for its compression 34892. Of the two left, both 8
// bits deep, 640 x 480 beats 160 x 120.
TEST(RawDirectory, TheThumbnailIsTheLargestOtherRecordOfTheMostSamples) {
    tiff_directory raw = record(4000, 3000, 12, 34713);
    tiff_directory small = record(160, 120, 8, 1, 3), large = record(640, 480, 8, 6, 3);
    tiff_directory one_sample = record(1000, 1000, 8, 6, 1), lossy = record(2000, 2000, 8, 34892, 3);
    large.data_offset = 5000;
    large.byte_count = 60000;
    auto e = with_records({small, raw, one_sample, large, lossy});
    e->select_raw_directory();
    EXPECT_EQ(e->thumbnail_width, 640);
    EXPECT_EQ(e->thumbnail_height, 480);
    EXPECT_EQ(e->thumbnail_offset, 5000u);
    EXPECT_EQ(e->thumbnail_length, 60000u);
    // The depth sits in the low five bits and the sample count above them: 8 | 3 << 5 is 8 + 96 =
    // 104.
    EXPECT_EQ(e->thumbnail_misc, 8u | 3u << 5);
    EXPECT_EQ(e->thumbnail_decoder, decoder_id::none);

    // Deep uncompressed thumbnails and Kodak's own coding are flagged for the thumbnail stage.
    struct row {
        int32_t compression, bits, photometric;
        const char* make;
        decoder_id expected;
    };
    // The first three rows show that compression 1 is flagged above eight bits only, and not for
    // Imacon. With 65000 the photometric value picks the decoder, 6 for YCbCr and 2 for RGB.
    const row rows[] = {
        {1, 12, 2, "Maker", decoder_id::decode_kodak_thumb},
        {1, 12, 2, "Imacon", decoder_id::none},
        {1, 8, 2, "Maker", decoder_id::none},
        {65000, 8, 6, "Maker", decoder_id::decode_kodak_ycbcr},
        {65000, 8, 2, "Maker", decoder_id::decode_kodak_rgb},
    };
    for (const row& r : rows) {
        tiff_directory t = record(100, 100, r.bits, r.compression, 3);
        t.photometric = r.photometric;
        // The raw record is far larger than t, so t is never taken as the raw directory and is the
        // only thumbnail candidate.
        auto f = with_records({raw, t});
        std::strcpy(f->make, r.make);
        f->select_raw_directory();
        EXPECT_EQ(f->thumbnail_decoder, r.expected) << r.compression << " " << r.make;
    }
}

TEST(RawDirectory, ABitDepthWithoutAMeasureNeverBecomesTheThumbnail) {
    // (bits + 1) squared is 0 for a depth of -1: such a record cannot be compared and is passed over.
    auto e = with_records({record(4000, 3000, 12, 34713), record(100, 100, -1, 6, 3)});
    // The second record has three samples and is not the raw one, so its depth alone keeps it out
    // and the width stays 0.
    e->select_raw_directory();
    EXPECT_EQ(e->thumbnail_width, 0);
}

} // namespace
} // namespace tolvex
