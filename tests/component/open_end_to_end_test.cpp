// Builder-made DNG and CR2-style files opened as a host opens them, their backup checked photosite by
// photosite against the assembly, black subtraction, balance and clipping worked out here from the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "component/tolvex3_object.h"
#include "tests/support/com_host.h"
#include "tests/support/ljpeg_encoder.h"
#include "tests/support/tiff_builder.h"

namespace tolvex {
namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;
using pixels = std::vector<std::array<uint16_t, 4>>;

// A raw frame with the visible area and colour layout that identification reports for its file.
struct frame {
    // Both sizes count the masked margins as well, and the samples lie row by row over that whole
    // area. The visible area below must be set separately, since a height and width of 0 make the
    // block loops do nothing.
    int raw_width, raw_height;
    std::vector<uint16_t> samples;
    int top = 0, left = 0, height = 0, width = 0;
    uint32_t pattern = 0xB4B4B4B4; // red, green / second green, blue after identification

    uint16_t at(int r, int c) const { return samples[size_t(r) * raw_width + c]; }
    // Takes raw coordinates but counts the pattern from the visible corner, so a margin changes
    // the phase. Two bits per photosite, eight rows by two columns: visible (1, 0) shifts
    // 0xB4B4B4B4 by 4 and gives 3, the second green, and (1, 1) shifts by 6 and gives 2. Columns
    // left of the margin work too, because a negative vc keeps its parity under the mask.
    int colour(int r, int c) const {
        const int vr = r - top, vc = c - left;
        return static_cast<int>(pattern >> (((vr << 1 & 14) + (vc & 1)) << 1) & 3);
    }
};

// The working image an open must leave: each 2 x 2 block in one pixel by colour, black taken off per
// channel, scaled so that `white` (black-free) times the multiplier lands on 65535, clipped; zeros stay.
pixels balanced_blocks(const frame& f, const int32_t black[4], const float multipliers[4], uint32_t white) {
    // Rounded up, so an odd last row or column still gets a block of its own; its absent colours
    // keep the zero they start with.
    const int rows = (f.height + 1) / 2, columns = (f.width + 1) / 2;
    pixels out(size_t(rows) * columns, {0, 0, 0, 0});
    for (int r = f.top; r < f.top + f.height; ++r)
        for (int c = f.left; c < f.left + f.width; ++c) {
            const int k = f.colour(r, c);
            const uint16_t v = f.at(r, c);
            // The product is worked out in double and then narrowed to float before it meets the
            // sample. The expected values are compared exactly, so another order of rounding could
            // move a result by one.
            const float factor = static_cast<float>(multipliers[k] * 65535.0 / white);
            // With black 128, white 3967 and multiplier 2 the factor is about 33.04, so a sample
            // of 1128 becomes 33040. A sample of 100 gives a negative product, which the clamp
            // turns into 0.
            const double scaled = std::trunc(static_cast<float>(v - black[k]) * factor);
            // The four photosites of a block have four different colours, so each channel is
            // written at most once and nothing is averaged.
            out[size_t((r - f.top) / 2) * columns + (c - f.left) / 2][k] =
                v == 0 ? 0 : static_cast<uint16_t>(std::clamp(scaled, 0.0, 65535.0));
        }
    return out;
}

void expect_backup(const CRawProcessor& p, const pixels& expected) {
    // The size is checked first, because the loop below indexes the backup by the expected count.
    // A fatal assertion leaves just this helper, at the first mismatch; the calling test runs on.
    ASSERT_EQ(p.file.backup_bytes(), expected.size() * sizeof(working_pixel));
    for (size_t i = 0; i < expected.size(); ++i)
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(p.file.backup()[i][k], expected[i][k]) << "pixel " << i << " channel " << k;
}

class OpenEndToEnd : public ::testing::Test {
  protected:
    // A fatal failure here makes the framework skip the test body, so the tests can use the object
    // without checking it.
    void SetUp() override { ASSERT_EQ(CTolvex3::create(nullptr, IID_ITolvex3, object.put_void()), S_OK); }

    // Goes through a real path and the public interface, as a host would. Each call uses the same
    // file name, so a test that opens twice writes to the same place twice.
    HRESULT open(const std::vector<uint8_t>& bytes) {
        const std::string path = scratch.folder() + "/file.raw";
        test::write_file(path, bytes);
        // Widens the path one byte at a time, which is right for ASCII paths alone.
        unique_bstr name(std::u16string(path.begin(), path.end()).c_str());
        return object->OpenFile(name.get());
    }
    // The cast is unchecked; it holds because SetUp got the interface from CTolvex3::create. It
    // lets the tests read the processor and settings behind the interface.
    CTolvex3& component() { return *static_cast<CTolvex3*>(object.get()); }

    // Members are destroyed in reverse order, so the object is released while the apartment and
    // the scratch folder still exist. Keep the object last.
    test::apartment apartment;
    test::temporary_registry scratch;
    com_ptr<ITolvex3> object;
};

// A 16-bit DNG: black 128, white 4095, as-shot neutral (0.5, 1, 0.625), samples that reach both ends.
frame dng_frame() {
    frame f{32, 24, {}};
    f.height = 24;
    f.width = 32;
    f.samples.resize(32 * 24);
    // Values run from 0 to 4199, past both levels: sample 0 is 90, under the black of 128, and
    // sample 6 is 4152, over the white of 4095.
    for (size_t i = 0; i < f.samples.size(); ++i)
        f.samples[i] = static_cast<uint16_t>((i * 677 + 90) % 4200);
    f.samples[5] = 0;
    f.samples[40] = 100; // below black
    // Exactly at white. It falls on a red photosite (row 2, column 2), where the multiplier of 2
    // takes it to twice full scale, so it must clip to 65535.
    f.samples[66] = 4095;
    return f;
}

// The leading directory shared by both DNG encodings; the image itself goes into a subdirectory.
// It has no colour matrix, and the temperature and green expectations depend on that.
test::tiff_ifd dng_names() {
    test::tiff_ifd first;
    first.add_dng_version().add_ascii(271, "Tolvex").add_ascii(272, "Test Camera");
    first.add_reals(50728, test::tiff_rational, {0.5, 1, 0.625});
    return first;
}

std::vector<uint8_t> uncompressed_dng(const frame& f) {
    test::byte_writer data;
    for (uint16_t s : f.samples)
        data.u16(s);
    test::tiff_ifd raw;
    raw.add(254, test::tiff_long, {0}).add_image(f.raw_width, f.raw_height, 16, 1, 1).add_strip(data.take());
    // The file gives both greens the code 1, while the frame's pattern calls the second one 3. The
    // expected blocks therefore also check that the second green ends up in the fourth channel.
    raw.add_cfa_pattern(2, 2, {0, 1, 1, 2}).add(50714, test::tiff_short, {128}).add(50717, test::tiff_short, {4095});
    return test::tiff_file(dng_names().add_directories(330, {raw}));
}

// The same frame as two lossless-JPEG tiles of 16 columns, two samples per line position.
std::vector<uint8_t> lossless_dng(const frame& f) {
    std::vector<std::vector<uint8_t>> tiles;
    // Assumes a raw width that is a multiple of 16; with any other width the last tile would read
    // on into the next row.
    for (int left = 0; left < f.raw_width; left += 16) {
        std::vector<uint16_t> tile;
        for (int r = 0; r < f.raw_height; ++r)
            for (int c = left; c < left + 16; ++c)
                tile.push_back(f.at(r, c));
        test::ljpeg_settings settings;
        settings.precision = 12;
        // Colours repeat every two columns, so with two components each sample is predicted from
        // its own colour. The coded width is then 8 positions for 16 columns.
        settings.components = 2;
        tiles.push_back(test::encode_lossless_jpeg(tile, 8, f.raw_height, settings));
    }
    test::tiff_ifd raw;
    raw.add(254, test::tiff_long, {0}).add_image(f.raw_width, f.raw_height, 12, 1, 7);
    raw.add_tiles(16, f.raw_height, tiles).add_cfa_pattern(2, 2, {0, 1, 1, 2});
    raw.add(50714, test::tiff_short, {128}).add(50717, test::tiff_short, {4095});
    return test::tiff_file(dng_names().add_directories(330, {raw}));
}

TEST_F(OpenEndToEnd, DngFilesOpenIntoTheirBalancedBlocks) {
    const frame f = dng_frame();
    const int32_t black[4] = {128, 128, 128, 128};
    // Multipliers are the inverse neutral, the smallest 1; the second green takes the green's.
    const float inverse[4] = {static_cast<float>(1 / 0.5), 1.0f, static_cast<float>(1 / 0.625), 1.0f};
    // White is passed without its black: 4095 - 128 = 3967.
    const pixels expected = balanced_blocks(f, black, inverse, 4095 - 128);
    // Both encodings hold the same samples, so one expected image serves for both. The same object
    // opens the second file after closing the first.
    for (const auto& bytes : {uncompressed_dng(f), lossless_dng(f)}) {
        ASSERT_EQ(open(bytes), S_OK);
        const CRawProcessor& p = component().processor;
        expect_backup(p, expected);
        // The open must let go of its input stream once the samples are decoded.
        EXPECT_FALSE(p.file.engine()->file);

        const CRawSettings& s = component().settings;
        EXPECT_EQ(s.darkness_level, 128);
        EXPECT_EQ(s.darkness_max, 4095);
        EXPECT_EQ(s.darkness_min, 0);
        EXPECT_EQ(s.saturation_level, 4095);
        EXPECT_EQ(s.saturation_max, 4095);
        EXPECT_EQ(s.gray_box_width, 32);
        EXPECT_EQ(s.gray_box_height, 24);
        EXPECT_EQ(s.gray_box_x_max, 32);
        EXPECT_EQ(s.gray_box_y_max, 24);
        EXPECT_FLOAT_EQ(s.custom_wb[0], 2.0f);
        EXPECT_FLOAT_EQ(s.custom_wb[1], 1.0f);
        EXPECT_FLOAT_EQ(s.custom_wb[2], 1.6f);
        // The fourth entry stays 0 in the settings, although the scaling above gave the second
        // green the multiplier of the first.
        EXPECT_EQ(s.custom_wb[3], 0.0f);
        EXPECT_EQ(s.custom_wb_min[0], 0.0f);
        // Without a colour matrix the camera's channels are sRGB's, so its white is a balanced grey.
        const auto grey = c_tolvex_core::rgb_to_temperature(1, 1, 1);
        EXPECT_EQ(s.temperature_value, grey.temperature);
        EXPECT_EQ(s.green_value, grey.green);
        EXPECT_EQ(p.file.summary().black_level, 128u);
        // The summary holds white with black taken off, 3967, whereas the settings record above
        // reports the full 4095.
        EXPECT_EQ(p.file.summary().white_level, 4095u - 128u);
        EXPECT_EQ(object->CloseFile(), S_OK);
    }
}

TEST_F(OpenEndToEnd, FilesWithoutAColourFilterAreDecodedStraightIntoFullSizePixels) {
    // A linear DNG: three interleaved 16-bit samples per pixel.
    constexpr int width = 24, height = 22;
    std::vector<uint16_t> samples(width * height * 3);
    test::byte_writer data;
    for (size_t i = 0; i < samples.size(); ++i)
        data.u16(samples[i] = static_cast<uint16_t>((i * 389 + 50) % 4200));
    test::tiff_ifd raw;
    // Three samples per pixel and no filter pattern, so there are no blocks to gather.
    raw.add(254, test::tiff_long, {0}).add_image(width, height, 16, 3, 1, 34892).add_strip(data.take());
    raw.add(50714, test::tiff_short, {128}).add(50717, test::tiff_short, {4095});
    ASSERT_EQ(open(test::tiff_file(dng_names().add_directories(330, {raw}))), S_OK);

    const CRawProcessor& p = component().processor;
    // A shift of 0 means no halving: the backup has 24 x 22 pixels, one for each in the file.
    EXPECT_EQ(p.file.engine()->half_size_shift, 0);
    const float multipliers[3] = {static_cast<float>(1 / 0.5), 1.0f, static_cast<float>(1 / 0.625)};
    // The fourth channel is never filled below, and expect_backup checks that it is zero in the
    // backup too.
    pixels expected(width * height, {0, 0, 0, 0});
    for (size_t i = 0; i < expected.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const uint16_t v = samples[i * 3 + k];
            const float factor = static_cast<float>(multipliers[k] * 65535.0 / (4095 - 128));
            const double scaled = std::trunc(static_cast<float>(v - 128) * factor);
            expected[i][k] = v == 0 ? 0 : static_cast<uint16_t>(std::clamp(scaled, 0.0, 65535.0));
        }
    expect_backup(p, expected);
    EXPECT_EQ(component().settings.darkness_level, 128);
}

TEST_F(OpenEndToEnd, Cr2FilesMeasureTheirBlackInTheMaskedColumns) {
    // A raw width of 2224 gives Canon's margins of 6 rows and 48 columns around 1448 x 2176 photosites.
    frame f{2224, 1456, {}};
    f.top = 6;
    f.left = 48;
    f.height = 1448;
    f.width = 2176;
    f.samples.resize(size_t(f.raw_width) * f.raw_height);
    for (int r = 0; r < f.raw_height; ++r)
        for (int c = 0; c < f.raw_width; ++c) {
            const int k = f.colour(r, c);
            // Masked samples rise by 3 per colour, 250 to 256 for red and 259 to 265 for the
            // second green, so a single black for all channels would fail. Visible samples start
            // at 240, which puts some of them below black.
            f.samples[size_t(r) * f.raw_width + c] = static_cast<uint16_t>(
                c < f.left ? 250 + 3 * k + (r + c) % 7 : 240 + (r * 31 + c * 17 + k * 500) % 3800);
        }
    f.samples[size_t(f.top + 10) * f.raw_width + f.left + 10] = 0;
    test::ljpeg_settings settings;
    settings.precision = 12;
    settings.components = 2;
    test::tiff_ifd raw;
    // Two components again, so the coded width is half the raw width: 1112 positions for 2224
    // columns.
    raw.add_image(f.raw_width, f.raw_height, 12, 1, 6)
        .add_strip(test::encode_lossless_jpeg(f.samples, f.raw_width / 2, f.raw_height, settings));
    test::tiff_ifd first;
    first.add_ascii(271, "Canon").add_ascii(272, "Canon EOS 40D").add(274, test::tiff_short, {1}).next(raw);
    const std::vector<uint8_t> bytes = test::tiff_file(first);

    // What identification reports (levels, daylight multipliers) is its own business: read it off.
    c_tolvex_core identified;
    identified.file = io::input_stream::from_bytes(bytes);
    identified.identify_file();
    ASSERT_EQ(identified.raw_decoder, decoder_id::decode_lossless_jpeg);
    ASSERT_EQ(identified.left_margin, f.left);
    ASSERT_EQ(identified.top_margin, f.top);
    ASSERT_EQ(identified.width, f.width);
    ASSERT_EQ(identified.height, f.height);

    // Channel blacks: the masked columns two clear of each border, over the visible rows.
    uint64_t sum[4] = {}, count[4] = {};
    for (int r = f.top; r < f.top + f.height; ++r)
        for (int c = 2; c < f.left - 2; ++c) {
            sum[f.colour(r, c)] += f.at(r, c);
            ++count[f.colour(r, c)];
        }
    int32_t black[4];
    // The mean is cut to a whole number, and the black level from identification is added on top.
    for (int k = 0; k < 4; ++k)
        black[k] = static_cast<int32_t>(sum[k] / count[k] + identified.black_level);
    // Each channel loses its own black, but the scale uses one white for all, less the smallest of
    // the four blacks. The settings report that smallest value as the darkness level.
    const int32_t common = *std::min_element(black, black + 4);
    float multipliers[4];
    std::copy(identified.scale_multipliers, identified.scale_multipliers + 4, multipliers);
    // Must come before the minimum is taken: a fourth multiplier left at 0 would be the smallest,
    // and the division below would be by zero.
    if (multipliers[3] == 0)
        multipliers[3] = multipliers[1];
    const float smallest = *std::min_element(multipliers, multipliers + 4);
    // Dividing by the smallest leaves it at 1 and the others at 1 or more, so no channel is scaled
    // down.
    for (float& m : multipliers)
        m /= smallest;

    ASSERT_EQ(open(bytes), S_OK);
    const CRawProcessor& p = component().processor;
    expect_backup(p, balanced_blocks(f, black, multipliers, identified.white_level - common));
    EXPECT_EQ(component().settings.darkness_level, common);
    EXPECT_EQ(component().settings.saturation_level, int32_t(identified.white_level));
    EXPECT_EQ(component().settings.gray_box_width_max, f.width);
}

TEST_F(OpenEndToEnd, AFrameTheFileCannotHoldCannotBeDecoded) {
    // The header claims 60000 x 60000 photosites over a few hundred bytes of samples.
    test::tiff_ifd raw;
    // At 16 bits the header asks for 7.2 billion bytes, while the strip holds 512.
    raw.add(254, test::tiff_long, {0}).add_image(60000, 60000, 16, 1, 1).add_strip(std::vector<uint8_t>(512));
    raw.add_cfa_pattern(2, 2, {0, 1, 1, 2});
    ASSERT_EQ(open(test::tiff_file(dng_names().add_directories(330, {raw}))), TOLVEX_E_CANNOT_DECODE);
    com_ptr<IErrorInfo> info;
    // The code alone does not say why decoding failed; the reason comes through the thread's COM
    // error object, which this call also clears.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    unique_bstr description;
    info->GetDescription(description.put());
    EXPECT_EQ(description.str(), u"Cannot decode file: the file is far too short for the image it describes");
    // Identification succeeded, so the engine stays in place, but the refused decode must leave
    // neither a raw image nor a backup behind.
    EXPECT_TRUE(component().processor.file.engine());
    EXPECT_FALSE(component().processor.file.engine()->raw_image);
    EXPECT_FALSE(component().processor.file.backup());
}

} // namespace
} // namespace tolvex
