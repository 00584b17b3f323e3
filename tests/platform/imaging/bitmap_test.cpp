// JPEG decoding, turning and read-out against libjpeg-turbo's own decode of the same bytes, turned here by
// moving pixels one by one; and the streams the decoder refuses before allocating for them.
#include "platform/imaging/bitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/platform/imaging/reference_pictures.h"
#include "tests/support/jpeg_encoder.h"

namespace tolvex::imaging {
namespace {

using test::jpeg_layout;
using test::picture;
using test::reference_decode;
using test::turned;

// Decodes JPEG streams made by the test encoder and compares the resulting bitmaps, pixel for
// pixel, with a reference decode of the same bytes. Turned bitmaps are checked against a reference
// picture that goes through the same turns. Damaged or oversized streams are built by editing the
// bytes of good ones, to separate what decode_jpeg refuses from what it still decodes. The last
// test builds its bitmap from raw pixels instead, and works out for each output pixel where it
// must come from.
constexpr uint64_t plenty = uint64_t{1} << 30;

// Copies a bitmap into the form of the reference pictures: four bytes per pixel and no padding
// between rows. It needs at least one pixel, because it takes the address of the first.
picture read_out(const bitmap& b) {
    picture p{static_cast<int>(b.width()), static_cast<int>(b.height()), {}};
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    b.copy_bgra(p.pixels.front().data(), size_t{b.width()} * 4);
    return p;
}

// The pixels are distinct so that a swapped or misplaced one shows up in a comparison.
std::vector<uint8_t> fixture(int w, int h, jpeg_layout layout, bool progressive = false) {
    return test::encode_jpeg(test::distinct_pixels(w, h, test::jpeg_layout_channels(layout)), w, h, layout,
                             progressive);
}

TEST(JpegDecoding, PixelsMatchTheLibrarysOwnDecode) {
    struct case_ {
        const char* what;
        int w, h;
        jpeg_layout layout;
        bool progressive;
        pixel_format format;
    } cases[] = {
        {"colour 4:2:0, odd size", 37, 23, jpeg_layout::colour, false, pixel_format::bgr24},
        {"colour progressive", 64, 40, jpeg_layout::colour, true, pixel_format::bgr24},
        {"grey", 33, 17, jpeg_layout::grey, false, pixel_format::grey8},
        {"grey progressive", 16, 9, jpeg_layout::grey, true, pixel_format::grey8},
        {"CMYK stored as YCCK", 19, 21, jpeg_layout::cmyk, false, pixel_format::cmyk32},
        {"one pixel", 1, 1, jpeg_layout::colour, false, pixel_format::bgr24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> jpeg = fixture(c.w, c.h, c.layout, c.progressive);
        std::optional<bitmap> b = decode_jpeg(jpeg.data(), jpeg.size(), plenty);
        // Stops the test on a failed decode, since the lines below dereference the optional.
        ASSERT_TRUE(b);
        EXPECT_EQ(b->format(), c.format);
        EXPECT_EQ(b->width(), static_cast<uint32_t>(c.w));
        EXPECT_EQ(b->height(), static_cast<uint32_t>(c.h));
        // Exact equality is possible because both sides decode with the same library. The 37 x 23
        // case matters here: 4:2:0 blocks cover 16 x 16 pixels, so 37 = 2 x 16 + 5 leaves a partly
        // used block at the right edge.
        EXPECT_EQ(read_out(*b), reference_decode(jpeg));
    }
}

TEST(JpegDecoding, CmykWithoutAnAdobeMarkerIsPlainInk) {
    std::vector<uint8_t> jpeg = fixture(8, 8, jpeg_layout::cmyk);
    // Cut the APP14 segment out: the stream then reads as plain CMYK.
    for (size_t i = 2; i + 4 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xEE) {
            // The segment length is stored high byte first and counts its own two bytes but not
            // the marker. The cut is therefore 2 + length bytes: a length of 14 removes 16.
            const size_t length = size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
            jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(i),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
            break;
        }
    std::optional<bitmap> b = decode_jpeg(jpeg.data(), jpeg.size(), plenty);
    ASSERT_TRUE(b);
    // With four components and no Adobe marker, libjpeg takes the data as CMYK and applies no YCCK
    // conversion.
    EXPECT_EQ(read_out(*b), reference_decode(jpeg, false));
}

TEST(JpegDecoding, TurnsComposeAsPixelMoves) {
    // Besides single turns, the list has mixed ones, whose order matters, and two that must
    // restore the stored picture: the same mirror twice and four quarter turns.
    const std::vector<std::vector<rotate_flip>> sequences = {
        {rotate_flip::rotate_90},
        {rotate_flip::rotate_180},
        {rotate_flip::rotate_270},
        {rotate_flip::mirror_horizontal},
        {rotate_flip::mirror_vertical},
        {rotate_flip::rotate_90, rotate_flip::mirror_vertical},
        {rotate_flip::rotate_270, rotate_flip::mirror_horizontal, rotate_flip::rotate_90},
        {rotate_flip::mirror_vertical, rotate_flip::mirror_vertical},
        {rotate_flip::rotate_90, rotate_flip::rotate_90, rotate_flip::rotate_90, rotate_flip::rotate_90},
    };
    // The three layouts decode to 3, 1 and 4 bytes per pixel, so turning is tried at each of these
    // pixel sizes.
    for (jpeg_layout layout : {jpeg_layout::colour, jpeg_layout::grey, jpeg_layout::cmyk}) {
        // Unequal sides make a quarter turn that forgets to swap width and height fail.
        std::vector<uint8_t> jpeg = fixture(13, 7, layout);
        const picture stored = reference_decode(jpeg);
        for (size_t s = 0; s < sequences.size(); ++s) {
            SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(layout) << ", sequence " << s);
            std::optional<bitmap> b = decode_jpeg(jpeg.data(), jpeg.size(), plenty);
            ASSERT_TRUE(b);
            picture expected = stored;
            for (rotate_flip op : sequences[s]) {
                // The bitmap and the expected picture take each turn in step, starting from the
                // same stored pixels.
                b->turn(op);
                expected = turned(expected, op);
            }
            EXPECT_EQ(read_out(*b), expected);
        }
    }
}

TEST(JpegDecoding, ReadOutKeepsTheStride) {
    std::vector<uint8_t> jpeg = fixture(5, 3, jpeg_layout::colour);
    std::optional<bitmap> b = decode_jpeg(jpeg.data(), jpeg.size(), plenty);
    ASSERT_TRUE(b);
    // A row needs 5 x 4 = 20 bytes but the stride is 24, so four bytes filled with 0xAA follow
    // each row and must not be written.
    std::vector<uint8_t> padded(3 * 24, 0xAA);
    b->copy_bgra(padded.data(), 24);
    const picture expected = reference_decode(jpeg);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(std::memcmp(&padded[r * 24], expected.pixels[r * 5].data(), 20), 0);
        EXPECT_EQ(padded[r * 24 + 20], 0xAA);
    }
}

// A progressive stream whose first scan (the DC one) is repeated: the library only warns about each repeat.
std::vector<uint8_t> with_repeated_first_scan(const std::vector<uint8_t>& jpeg, int copies) {
    size_t sos = 0;
    // Looks for the first start-of-scan marker, FF DA, without a bounds check, so the stream must
    // contain one.
    while (!(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA))
        ++sos;
    size_t end = sos + 2;
    // The scan runs to the next real marker. FF 00 is a data byte of value FF, and FF D0 to FF D7
    // are restart markers inside the scan, so both are stepped over.
    while (!(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
        ++end;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    // The output already holds the first scan once, so 600 copies make 601 in a row; the untouched
    // rest of the stream follows after them.
    for (int i = 0; i < copies; ++i)
        out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(sos),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
    return out;
}

// A baseline header naming a size of the test's choosing, with no data after it.
std::vector<uint8_t> header_only(uint16_t width, uint16_t height) {
    std::vector<uint8_t> jpeg = fixture(8, 8, jpeg_layout::grey);
    for (size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // From the marker at i come two marker bytes, two of length and one of precision,
            // which puts the height at i + 5 and the width at i + 7, high byte first. A side of
            // 65500 is written as FF DC.
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8), jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8), jpeg[i + 8] = static_cast<uint8_t>(width);
        }
    return jpeg;
}

TEST(JpegDecoding, RefusesWhatItCannotOrMustNotDecode) {
    const std::vector<uint8_t> good = fixture(16, 16, jpeg_layout::colour);
    const std::vector<uint8_t> progressive = fixture(16, 16, jpeg_layout::colour, true);
    // Its grey pixels take 1024 x 1024 bytes, or 1 MiB, which fits the 1.5 MiB limit used below.
    // Its coefficients, at two bytes each, take 2 MiB and do not.
    const std::vector<uint8_t> grey_progressive = fixture(1024, 1024, jpeg_layout::grey, true);
    std::vector<uint8_t> no_header(good.begin(), good.begin() + 20);
    std::vector<uint8_t> not_jpeg = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    struct case_ {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t limit;
    } cases[] = {
        {"not a JPEG", not_jpeg, plenty},
        {"cut inside the header", no_header, plenty},
        {"pixels above the limit", good, 16 * 16 * 3 - 1},
        {"a huge size in a tiny stream", header_only(65500, 65500), plenty},
        {"a zero height", header_only(8, 0), plenty},
        {"more scans than any encoder writes", with_repeated_first_scan(progressive, 600), plenty},
        // Two bytes of coefficients per pixel against one byte of grey: only the decoder's memory is too much.
        {"a progressive picture above the decoder's memory limit", grey_progressive, 1536 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decode_jpeg(c.bytes.data(), c.bytes.size(), c.limit));
    }
    // A null pointer is refused whatever length comes with it, and so is a length of zero.
    EXPECT_FALSE(decode_jpeg(nullptr, 10, plenty));
    EXPECT_FALSE(decode_jpeg(good.data(), 0, plenty));
    // The limit is inclusive: 16 x 16 x 3 = 768 bytes pass, while the limit of 767 above refuses
    // the same stream.
    EXPECT_TRUE(decode_jpeg(good.data(), good.size(), 16 * 16 * 3));
    // At 4 MiB the progressive picture passes, so it was the limit that refused it above and not
    // the stream itself.
    EXPECT_TRUE(decode_jpeg(grey_progressive.data(), grey_progressive.size(), 4 << 20));
}

TEST(JpegDecoding, DamagedDataStillDecodes) {
    const std::vector<uint8_t> progressive = fixture(16, 16, jpeg_layout::colour, true);
    // A hundred repeated scans must still decode where 600 are refused, so the cap on scans has to
    // stay between the two and the library's warnings must not count as errors.
    std::vector<uint8_t> repeated = with_repeated_first_scan(progressive, 100);
    EXPECT_TRUE(decode_jpeg(repeated.data(), repeated.size(), plenty));
    const std::vector<uint8_t> good = fixture(48, 48, jpeg_layout::colour);
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::optional<bitmap> b = decode_jpeg(cut.data(), cut.size(), plenty);
    ASSERT_TRUE(b);
    // The size comes from the header and stays whole although half the stream is gone. Pixels are
    // not compared, since the missing part has no reference.
    EXPECT_EQ(b->width(), 48u);
}

} // namespace
} // namespace tolvex::imaging

namespace tolvex::imaging {
namespace {

// A stored picture of distinct RGB pixels, turned upright by every flip code and read out as RGB: each output
// pixel must come from where the preview's rule takes it (bit 2 swaps, bit 1 mirrors rows, bit 0 columns).
TEST(Orientation, FlipCodesTurnAsPreviewsDo) {
    // Unequal sides let the size checks tell a swapping flip code from one that keeps rows as
    // rows.
    constexpr uint32_t w = 5, h = 3;
    for (int flip = 0; flip < 8; ++flip) {
        SCOPED_TRACE(flip);
        auto* pixels = static_cast<uint8_t*>(std::malloc(w * h * 3));
        // The 5 x 3 x 3 = 45 bytes count from 0 to 44, so each value names the position it started
        // from.
        for (uint32_t i = 0; i < w * h * 3; ++i)
            pixels[i] = static_cast<uint8_t>(i);
        bitmap b(w, h, pixel_format::rgb24, false, pixels);
        b.orient(flip);
        const uint32_t ow = flip & 4 ? h : w, oh = flip & 4 ? w : h;
        // The size must be confirmed before the copy, because the output buffer is sized from the
        // expected width and height.
        ASSERT_EQ(b.width(), ow);
        ASSERT_EQ(b.height(), oh);
        std::vector<uint8_t> out(ow * oh * 3);
        b.copy_rgb(out.data(), ow * 3);
        for (uint32_t y = 0; y < oh; ++y)
            for (uint32_t x = 0; x < ow; ++x) {
                // Goes back from an output position to its source: first the swap, then the
                // mirrors in source coordinates. For flip 5 the output is 3 x 5, and its pixel (0,
                // 0) maps to row 0, column 5 - 1 - 0 = 4, whose first byte is (0 x 5 + 4) x 3 =
                // 12.
                uint32_t r = flip & 4 ? x : y, c = flip & 4 ? y : x;
                r = flip & 2 ? h - 1 - r : r;
                c = flip & 1 ? w - 1 - c : c;
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(out[(y * ow + x) * 3 + k], (r * w + c) * 3 + k) << x << "," << y;
            }
    }
}

} // namespace
} // namespace tolvex::imaging
