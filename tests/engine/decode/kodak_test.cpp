// The Kodak and QuickTake decoders on data written by the test encoders: 65000 blocks raw and coded,
// its YCbCr and RGB users, C603 row pairs, the 262 coding, QuickTake 100 and RADC.
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

#include "engine/core/memory.h"
#include "engine/decode/kodak_tables.h"
#include "tests/engine/engine_over_bytes.h"
#include "tests/support/byte_writer.h"
#include "tests/support/kodak_encoders.h"

namespace tolvex {
namespace {

using test::engine_over_bytes;

// Maps every 16-bit value to itself, so a decoder that passes its samples through tone_curve
// stores them unchanged and the tests can compare with plain sample values.
void identity_curve(c_tolvex_core& e) {
    for (int i = 0; i < 0x10000; ++i)
        e.tone_curve[i] = static_cast<uint16_t>(i);
}

// Raw and visible size are set alike, so there is no border to account for. The buffer has seven
// rows more than the picture, and the first factor is widened to 64 bits so that the product can't
// overflow an int.
void allocate_raw(c_tolvex_core& e, int width, int height) {
    e.raw_width = e.width = static_cast<uint16_t>(width);
    e.raw_height = e.height = static_cast<uint16_t>(height);
    e.raw_image.reset(static_cast<uint16_t*>(guarded_calloc(uint64_t(width) * (height + 7), 2)));
}

// Counterpart of allocate_raw for decoders that write finished colour pixels: one working_pixel
// per position and no spare rows. The engine owns the buffer through e.image.
void allocate_image(c_tolvex_core& e, int width, int height) {
    e.raw_width = e.width = static_cast<uint16_t>(width);
    e.raw_height = e.height = static_cast<uint16_t>(height);
    e.image.reset(static_cast<working_pixel*>(guarded_calloc(uint64_t(width) * height, sizeof(working_pixel))));
}

// The lengths cover both preload cases: 4 and 12 need it, while 6, 8, 256 and 765 round up to a
// multiple of eight and do not. A return value of 0 stands for coded storage, 1 for raw.
TEST(Kodak65000Block, CodedBlocksRoundTripWithAndWithoutThePreload) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-2047, 2047);
    for (int n : {4, 6, 8, 12, 256, 765}) {
        std::vector<int16_t> diffs(n);
        // The shortest block holds nothing but zero differences, so it also tests a block whose
        // values need no bits of their own.
        for (auto& d : diffs)
            d = static_cast<int16_t>(n == 4 ? 0 : value(random));
        std::vector<uint8_t> bytes = test::kodak_65000_coded_block(diffs);
        // The count is first rounded up to a multiple of four. For n = 12 it stays 12, 12 % 8 is 4
        // and two preload bytes are due; n = 6 becomes 8 and n = 765 becomes 768, both without a
        // preload.
        const size_t expected_preload = ((n + 3) & ~3) % 8 == 4 ? 2 : 0;
        // This is a lower bound: half a byte per rounded value for the bit lengths, plus the
        // preload. The bits of the differences come on top.
        EXPECT_EQ(bytes.size() >= ((n + 3) & ~3) / 2 + expected_preload, true);
        auto e = engine_over_bytes(bytes);
        // 765 values round up to 768, the longest block used here.
        int16_t out[768];
        EXPECT_EQ(e->read_kodak_65000_block(out, n), 0) << n;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(out[i], diffs[i]) << "n " << n << " i " << i;
        // The reader has to stop exactly at the end of the block, because chunks follow each other
        // in a file without a gap and the next one starts at this position.
        EXPECT_EQ(e->tell_file(), static_cast<int64_t>(bytes.size())) << n;
    }
}

TEST(Kodak65000Block, ANibbleAboveTwelveSwitchesTheBlockToRawStorage) {
    std::vector<uint16_t> values(16);
    // The largest value is 15 * 250 + 7 = 3757, which still fits the twelve bits of raw storage.
    for (int i = 0; i < 16; ++i)
        values[i] = static_cast<uint16_t>(i * 250 + 7);
    values[0] = 0xE12; // first byte 0xE1 in big-endian order: nibble 14
    auto e = engine_over_bytes(test::kodak_65000_raw_block(values, test::endian::big), 0x4D4D);
    int16_t out[768];
    EXPECT_EQ(e->read_kodak_65000_block(out, 16), 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], values[i]) << i;
    // Sixteen values of twelve bits take 24 bytes, counted from the start of the block: the byte
    // that triggered the switch belongs to the samples and has to be read again as such.
    EXPECT_EQ(e->tell_file(), 24);
}

// A row of 300 columns is split into chunks of 256 and 44 values. Row 1 follows the raw chunk, so
// a wrong length for the padded block would also spoil the samples after it.
TEST(KodakDecoders, Kodak65000MixesCodedAndRawChunks) {
    const int width = 300, height = 2;
    std::vector<uint16_t> frame(width * height);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint16_t>((i * 37) % 4000);
    frame[256] = 0xD00; // the second chunk of row 0 is stored raw (it has 44 values: padded to 48)
    test::byte_writer file(test::endian::big);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; col += 256) {
            int len = std::min(256, width - col);
            const uint16_t* v = &frame[row * width + col];
            if (row == 0 && col == 256) {
                // A raw chunk holds the samples themselves, not differences, so no prediction is
                // applied to it.
                std::vector<uint16_t> raw(v, v + len);
                raw.resize(48);
                file.raw(test::kodak_65000_raw_block(raw, test::endian::big));
                continue;
            }
            std::vector<int16_t> diffs(len);
            // Even and odd columns have separate predictions, both starting at zero in each chunk.
            // Row 0 begins 0, 37, 74, 111, which gives the differences 0, 37, 74 and 111 - 37 =
            // 74.
            int pred[2] = {0, 0};
            for (int k = 0; k < len; ++k) {
                diffs[k] = static_cast<int16_t>(v[k] - pred[k & 1]);
                pred[k & 1] = v[k];
            }
            file.raw(test::kodak_65000_coded_block(diffs));
        }
    // The byte order has to match the big-endian raw chunk written above.
    auto e = engine_over_bytes(file.take(), 0x4D4D);
    identity_curve(*e);
    allocate_raw(*e, width, height);
    e->decode_kodak_65000();
    for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(e->raw_image[i], frame[i]) << i;
    EXPECT_EQ(e->data_error, 0);
}

// Two rows are coded together as groups of six values per column pair: two luma values of the
// upper row, two of the lower, then Cb and Cr. Four columns therefore give twelve values in one
// block.
TEST(KodakDecoders, YCbCrPairsOfRowsSharedChroma) {
    const int width = 4, height = 2;
    // Per column pair: four luma values (row 0 col 0, 1; row 1 col 0, 1) and the running Cb, Cr.
    const int luma[2][4] = {{500, 520, 510, 530}, {600, 1100, 610, 620}};
    const int cb[2] = {40, -20}, cr[2] = {-30, 10};
    std::vector<int16_t> values;
    // Luma is predicted separately for each row, from the last value of that row, even across
    // column pairs: the upper row gives 500, 20, 80, 500. Cb and Cr have one running value each,
    // so Cb gives 40, then -60.
    int y_prev[2] = {0, 0}, cb_prev = 0, cr_prev = 0;
    for (int pair = 0; pair < 2; ++pair) {
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                int y = luma[pair][j * 2 + k];
                values.push_back(static_cast<int16_t>(y - y_prev[j]));
                y_prev[j] = y;
            }
        values.push_back(static_cast<int16_t>(cb[pair] - cb_prev));
        values.push_back(static_cast<int16_t>(cr[pair] - cr_prev));
        cb_prev = cb[pair];
        cr_prev = cr[pair];
    }
    auto e = engine_over_bytes(test::kodak_65000_coded_block(values));
    identity_curve(*e);
    allocate_image(*e, width, height);
    e->decode_kodak_ycbcr();
    for (int pair = 0; pair < 2; ++pair) {
        // For the first pair (40 - 30 + 2) >> 2 is 3, so g is -3 and the offsets are -33, -3 and
        // 37; luma 500 becomes 467, 497, 537. The shift rounds down for negative sums: the second
        // pair has -8 >> 2 = -2 and g = 2.
        int g = -((cb[pair] + cr[pair] + 2) >> 2);
        int rgb[3] = {g + cr[pair], g, g + cb[pair]};
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(e->image[j * width + pair * 2 + k][c],
                              std::clamp(luma[pair][j * 2 + k] + rgb[c], 0, 4095));
    }
    // The value is signalled but still used: the loop above expects the pixel computed from 1100,
    // not a clipped one.
    EXPECT_EQ(e->data_error, 1); // the luma value 1100 lies outside ten bits
}

// The three channels are interleaved and each has its own running sum, which starts at zero again
// in the next row. Red in row 0 is coded as 100, 10, -20, and in row 1 as 1, 3, 3. The nine values
// of a row round up to twelve, so these blocks carry the preload.
TEST(KodakDecoders, RgbRunningSumsPerChunk) {
    const int width = 3, height = 2;
    const uint16_t pixels[height][width][3] = {{{100, 200, 300}, {110, 190, 320}, {90, 4200, 310}},
                                               {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    test::byte_writer file;
    for (int row = 0; row < height; ++row) {
        std::vector<int16_t> diffs;
        int sum[3] = {0, 0, 0};
        for (int col = 0; col < width; ++col)
            for (int c = 0; c < 3; ++c) {
                diffs.push_back(static_cast<int16_t>(pixels[row][col][c] - sum[c]));
                sum[c] = pixels[row][col][c];
            }
        file.raw(test::kodak_65000_coded_block(diffs));
    }
    auto e = engine_over_bytes(file.take());
    allocate_image(*e, width, height);
    // A small dummy buffer, there so that the check after decoding can see the decoder release
    // raw_image.
    e->raw_image.reset(static_cast<uint16_t*>(guarded_calloc(4, 2)));
    e->decode_kodak_rgb();
    EXPECT_FALSE(e->raw_image);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(e->image[row * width + col][c], pixels[row][col][c]);
    EXPECT_EQ(e->data_error, 1); // 4200 is above twelve bits
}

// Twelve bytes describe both rows: four luma bytes, two chroma pairs, four more luma bytes. The
// final position of 12 shows that the odd row takes nothing further from the file.
TEST(KodakDecoders, C603OddRowsReuseTheBytesOfTheEvenRow) {
    const int width = 4, height = 2;
    // Even-row luma, (Cb, Cr) per column pair, odd-row luma.
    std::vector<uint8_t> bytes = {100, 110, 120, 130, 150, 100, 128, 128, 60, 70, 80, 90};
    auto e = engine_over_bytes(bytes);
    identity_curve(*e);
    allocate_image(*e, width, height);
    e->decode_kodak_c603();
    EXPECT_EQ(e->tell_file(), 12);
    EXPECT_EQ(e->data_error, 0);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            int y = bytes[(row ? 8 : 0) + col];
            // Clearing the low bit of the column finds the pair's chroma: columns 0 and 1 use
            // bytes 4 and 5, columns 2 and 3 bytes 6 and 7. The first pair gives cb = 22 and cr =
            // -28, so luma 100 becomes g = 101, red 73 and blue 123; the second pair is neutral.
            int cb = bytes[4 + (col & ~1)] - 128, cr = bytes[5 + (col & ~1)] - 128;
            int g = y - ((cb + cr + 2) >> 2);
            EXPECT_EQ(e->image[row * width + col][0], std::clamp(g + cr, 0, 255));
            EXPECT_EQ(e->image[row * width + col][1], std::clamp(g, 0, 255));
            EXPECT_EQ(e->image[row * width + col][2], std::clamp(g + cb, 0, 255));
        }
    EXPECT_EQ(e->white_level, 255u);
}

TEST(KodakDecoders, Kodak262RestartsItsPredictionAtEveryStrip) {
    const int width = 70, height = 40; // two strips; the second starts at row 32
    std::vector<uint8_t> samples(width * height);
    std::mt19937 random(3);
    // A gradient with noise of up to ten either way and a bright column at 40, so that small and
    // large differences both occur. The random part is cast to int before 10 is subtracted,
    // otherwise it would wrap as unsigned.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            samples[row * width + col] = static_cast<uint8_t>(
                std::clamp(100 + row * 2 + col + static_cast<int>(random() % 21) - 10 + (col == 40 ? 120 : 0), 0, 255));
    auto e = engine_over_bytes(test::kodak_262_encode(samples, width, height, 0));
    // Set to the opposite order on purpose: the check after decoding shows that the decoder
    // switches to big-endian itself.
    e->byte_order = 0x4949;
    identity_curve(*e);
    allocate_raw(*e, width, height);
    e->decode_kodak_262();
    EXPECT_EQ(e->byte_order, 0x4D4D);
    for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(e->raw_image[i], samples[i]) << i;
    EXPECT_EQ(e->data_error, 0);
}

// The coding moves in steps and can't hit the gradient exactly. Samples are therefore compared
// with the values the encoder says its steps reach, taken through the curve, and the original
// picture is used just for a closeness count.
TEST(QuickTake100, FillsAWholeVgaPictureFromItsSteps) {
    const int width = 640, height = 480;
    std::vector<uint8_t> target(width * height);
    // The gradient runs from 60 at the top left to 60 + 119 + 59 = 238 at the bottom right, so it
    // stays within a byte.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            target[row * width + col] = static_cast<uint8_t>(60 + (row * 120) / height + (col * 60) / width);
    test::quicktake_encoding encoded = test::quicktake_100_encode(target, width, height);
    auto e = engine_over_bytes(encoded.bytes);
    allocate_raw(*e, width, height);
    e->decode_quicktake_100();
    EXPECT_EQ(e->white_level, 0x3FFu);
    int close = 0;
    for (int i = 0; i < width * height; ++i) {
        ASSERT_EQ(e->raw_image[i], kodak::quicktake_curve[encoded.expected_work[i]]) << i;
        close += std::abs(encoded.expected_work[i] - target[i]) < 8;
    }
    EXPECT_GT(close, width * height * 9 / 10); // the steps track the picture, so the encoder is meaningful
}

// Expected RADC samples from the stored codes: the decoder's colour fix-up, then its linearisation.
std::vector<uint16_t> radc_expected(const test::radc_direct_frame& f) {
    // Codes of five and six bits are both brought to eight bits, with a set bit below the code to
    // land in the middle of its interval. Code 9 gives 76 * 16 = 1216 with five bits and 38 * 16 =
    // 608 with six.
    const int s = f.six_bit ? 2 : 3;
    std::vector<int> v(f.codes.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = ((f.codes[i] << s) | 1 << (s - 1)) * 16;
    // Positions with an odd x + y are colour samples, stored as doubled offsets from 2048 around
    // the mean of their left and right neighbours. Those neighbours have an even sum and are not
    // changed here, so working in place is fine. At the row ends the one existing neighbour counts
    // twice.
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if ((x + y) & 1) {
                int l = x ? x - 1 : x + 1, r = x + 1 < f.width ? x + 1 : x - 1;
                v[y * f.width + x] =
                    std::max((v[y * f.width + x] - 2048) * 2 + (v[y * f.width + l] + v[y * f.width + r]) / 2, 0);
            }
    // Input and output of a piecewise linear curve. The last segment is flat because the fix-up
    // can exceed 4095: the highest result is (4064 - 2048) * 2 + 4064 = 8096, well below the last
    // knot, so the search below stays inside the table.
    const double knots[6][2] = {{0, 0}, {1280, 1344}, {2320, 3616}, {3328, 8000}, {4095, 16383}, {65535, 16383}};
    std::vector<uint16_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        int k = 0;
        while (v[i] > knots[k + 1][0])
            ++k;
        // For 1216 the first segment applies: t is 0.95, 0.95 * 1344 is 1276.8, and adding 0.5
        // before the cast rounds it to 1277.
        double t = (v[i] - knots[k][0]) / (knots[k + 1][0] - knots[k][0]);
        out[i] = static_cast<uint16_t>(t * (knots[k + 1][1] - knots[k][1]) + knots[k][1] + 0.5);
    }
    return out;
}

TEST(KodakRadc, DirectlyStoredPairsInBothTableWidths) {
    for (bool six_bit : {false, true}) {
        test::radc_direct_frame f;
        f.width = 16;
        f.height = 8;
        f.six_bit = six_bit;
        f.codes.resize(16 * 8);
        std::mt19937 random(six_bit ? 6 : 5);
        for (auto& c : f.codes)
            c = static_cast<uint8_t>(random() % (six_bit ? 64 : 32));
        auto e = engine_over_bytes(test::radc_direct_encode(f));
        // The engine picks the table width from this field, so it has to agree with f.six_bit,
        // which the encoder used.
        e->kodak_bits_per_pixel = six_bit ? 243 : 0;
        allocate_raw(*e, f.width, f.height);
        e->decode_kodak_radc();
        std::vector<uint16_t> expected = radc_expected(f);
        for (int i = 0; i < 16 * 8; ++i)
            ASSERT_EQ(e->raw_image[i], expected[i]) << "six bit " << six_bit << " sample " << i;
        EXPECT_EQ(e->white_level, 0x3FFFu);
    }
}

TEST(KodakRadc, AZeroMultiplierDecodesToZeroInsteadOfDividing) {
    test::radc_direct_frame f;
    f.width = 8;
    f.height = 4;
    f.multiplier = 0;
    // Code 9 is not zero, so the zeros expected below come from the multiplier and not from the
    // data.
    f.codes.assign(32, 9);
    auto e = engine_over_bytes(test::radc_direct_encode(f));
    allocate_raw(*e, f.width, f.height);
    e->decode_kodak_radc();
    // The expectation is read from the engine's curve after decoding, so it holds for whatever
    // that curve gives for zero.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(e->raw_image[i], e->tone_curve[0]) << i;
}

} // namespace
} // namespace tolvex
