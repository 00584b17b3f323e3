// The second half of an open on an engine set up as identification leaves it: the decoded, assembled and
// white-balanced backup checked against values computed here from the samples, the defaults written into
// the settings, and every way the step can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "component/processor.h"
#include "engine/core/memory.h"
#include "settings/raw_settings.h"
#include "tests/support/byte_writer.h"
#include "tests/support/ljpeg_encoder.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {
namespace {

// A lossless-JPEG Bayer frame with masked columns on both sides, as a CR2 file stores it.
struct bayer_fixture {
    static constexpr int raw_width = 28, raw_height = 10;
    static constexpr int top = 2, left = 8, height = 6, width = 14;
    static constexpr uint32_t pattern = 0xB4B4B4B4;
    std::vector<uint16_t> frame;

    bayer_fixture() : frame(raw_width * raw_height) {
        for (int r = 0; r < raw_height; ++r)
            for (int c = 0; c < raw_width; ++c) {
                const bool visible = r >= top && r < top + height && c >= left && c < left + width;
                const int colour = colour_at(r, c);
                // Masked photosites sit near a per-colour black; visible ones spread up to saturation.
                frame[r * raw_width + c] = static_cast<uint16_t>(visible ? (r * 613 + c * 419 + colour * 97) % 4096
                                                                         : 60 + 4 * colour + (r * 7 + c * 3) % 5);
            }
        frame[(top + 1) * raw_width + left + 2] = 0;    // a dead photosite stays 0
        frame[(top + 2) * raw_width + left + 2] = 4095; // a saturated red
    }
    static int colour_at(int r, int c) {
        const int vr = r - top, vc = c - left;
        return pattern >> (((vr << 1 & 14) + (vc & 1)) << 1) & 3;
    }
    uint16_t at(int r, int c) const { return frame[r * raw_width + c]; }

    std::vector<uint8_t> stream() const {
        test::ljpeg_settings settings;
        settings.precision = 12;
        settings.components = 2;
        return test::encode_lossless_jpeg(frame, raw_width / 2, raw_height, settings);
    }
};

// The engine identification would leave for the fixture, its file holding the stream at offset 16.
void prepare_engine(CRawProcessor& p, std::vector<uint8_t> data, uint32_t data_offset = 16) {
    // Not from the guarded allocator: a test may lower its ceiling far below an engine's size.
    void* memory = std::malloc(sizeof(c_tolvex_core));
    ASSERT_TRUE(memory);
    p.engine.reset(new (memory) c_tolvex_core);
    c_tolvex_core& e = *p.engine;
    std::vector<uint8_t> bytes(data_offset);
    bytes.insert(bytes.end(), data.begin(), data.end());
    e.file = io::input_stream::from_bytes(std::move(bytes));
    e.raw_data_offset = data_offset;
    e.byte_order = 0x4949;
    std::snprintf(e.make, sizeof e.make, "Canon");
    e.raw_decoder = decoder_id::decode_lossless_jpeg;
    e.raw_width = bayer_fixture::raw_width;
    e.raw_height = bayer_fixture::raw_height;
    e.top_margin = bayer_fixture::top;
    e.left_margin = bayer_fixture::left;
    e.height = bayer_fixture::height;
    e.width = bayer_fixture::width;
    e.cfa_pattern = bayer_fixture::pattern;
    e.colors = 3;
    e.white_level = 4095;
    e.raw_image_count = 1;
    for (int i = 0; i < 0x10000; ++i)
        e.tone_curve[i] = static_cast<uint16_t>(i);
    for (int i = 0; i < 3; ++i)
        e.camera_to_rgb[i][i] = 1;
    const float as_shot[4] = {2.0f, 1.0f, 1.6f, 1.0f};
    std::copy(as_shot, as_shot + 4, e.camera_multipliers);
    e.scale_multipliers[0] = e.scale_multipliers[1] = e.scale_multipliers[2] = 1;
    p.settle_geometry();
}

TEST(DecodeAndPrepare, BackupHoldsTheBlackFreeBalancedAndClippedBlocks) {
    const bayer_fixture f;
    CRawProcessor p;
    prepare_engine(p, f.stream());
    CRawSettings settings;
    ASSERT_EQ(p.decode_and_prepare(&settings), S_OK);

    // Channel blacks: the masked columns two clear of each border, [2, 6) and [24, 28), visible rows.
    uint32_t sum[4] = {}, count[4] = {};
    for (int r = f.top; r < f.top + f.height; ++r)
        for (int c : {2, 3, 4, 5, 24, 25, 26, 27}) {
            sum[f.colour_at(r, c)] += f.at(r, c);
            count[f.colour_at(r, c)] += 1;
        }
    int32_t black[4];
    for (int k = 0; k < 4; ++k)
        black[k] = static_cast<int32_t>(sum[k] / count[k]);
    const int32_t common = *std::min_element(black, black + 4);
    const uint32_t white = 4095 - common;
    const float multipliers[4] = {2.0f, 1.0f, 1.6f, 1.0f};

    const c_tolvex_core& e = *p.engine;
    EXPECT_FALSE(e.file);
    EXPECT_FALSE(e.raw_image);
    ASSERT_EQ(e.image_height, 3);
    ASSERT_EQ(e.image_width, 7);
    ASSERT_EQ(p.backup_bytes, 3 * 7 * 8);
    for (int R = 0; R < 3; ++R)
        for (int C = 0; C < 7; ++C)
            for (int dr = 0; dr < 2; ++dr)
                for (int dc = 0; dc < 2; ++dc) {
                    const int r = f.top + 2 * R + dr, c = f.left + 2 * C + dc;
                    const int k = f.colour_at(r, c);
                    const uint16_t v = f.at(r, c);
                    const float factor = static_cast<float>(multipliers[k] * 65535.0 / white);
                    const double scaled = std::trunc(static_cast<float>(v - black[k]) * factor);
                    const uint16_t expected = v == 0 ? 0 : static_cast<uint16_t>(std::clamp(scaled, 0.0, 65535.0));
                    ASSERT_EQ(p.backup_image[R * 7 + C][k], expected) << "row " << r << " col " << c;
                }
    EXPECT_EQ(std::memcmp(p.backup_image.get(), e.image.get(), 3 * 7 * 8), 0);
    EXPECT_EQ(p.backup_image[1][3], 0); // the dead photosite
    EXPECT_EQ(p.backup_image[7 + 1][0], 65535);

    EXPECT_EQ(p.open_black_level, uint32_t(common));
    EXPECT_EQ(p.open_white_level, white);
    const float defaults[4] = {2.0f, 1.0f, 1.6f, 0};
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(p.default_multipliers[k], defaults[k]) << k;
    EXPECT_EQ(p.open_colors, 3);
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(p.rgb_to_camera[c][j], c == j, 1e-12);

    // The settings offer the levels as assembly left them, the visible size, and the balance applied.
    EXPECT_EQ(settings.darkness_level, common);
    EXPECT_EQ(settings.darkness_max, 4095);
    EXPECT_EQ(settings.saturation_level, 4095);
    EXPECT_EQ(settings.saturation_max, 4095);
    EXPECT_EQ(settings.gray_box_width, f.width);
    EXPECT_EQ(settings.gray_box_height_max, f.height);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(settings.custom_wb[k], defaults[k]) << k;
    float reference[4];
    std::copy(defaults, defaults + 4, reference);
    const auto estimate = c_tolvex_core::estimate_temperature(reference, 3, p.open_camera_to_rgb, defaults, 3);
    EXPECT_EQ(settings.temperature_value, estimate.temperature);
    EXPECT_EQ(settings.green_value, estimate.green);
    EXPECT_TRUE(settings.highlight_use);
}

TEST(DecodeAndPrepare, OneColourFilesGetTheTemperatureOfGrey) {
    const bayer_fixture f;
    CRawProcessor p;
    prepare_engine(p, f.stream());
    p.engine->cfa_pattern = 0;
    p.engine->colors = 1;
    p.settle_geometry();
    CRawSettings settings;
    ASSERT_EQ(p.decode_and_prepare(&settings), S_OK);
    EXPECT_EQ(p.engine->image_width, f.width);
    EXPECT_EQ(p.backup_image[0][1], 0); // one sample per pixel, in channel 0
    const auto grey = c_tolvex_core::rgb_to_temperature(1, 1, 1);
    EXPECT_EQ(settings.temperature_value, grey.temperature);
    EXPECT_EQ(settings.green_value, grey.green);
    EXPECT_FLOAT_EQ(settings.custom_wb[0], 1.0f);
}

TEST(DecodeAndPrepare, FourShotFilesGetABackupOfThePixelsTheirDecoderMade) {
    // Four exposures of 24 x 24 samples, each shifted by a photosite, behind the table of their offsets.
    constexpr int side = 24;
    constexpr uint32_t shot_bytes = side * side * 2, first_shot = 16 + 16;
    test::byte_writer w;
    for (uint32_t shot = 0; shot < 4; ++shot)
        w.u32(first_shot + shot * shot_bytes);
    for (int shot = 0; shot < 4; ++shot)
        for (int i = 0; i < side * side; ++i)
            w.u16(static_cast<uint16_t>(1000 + 500 * shot + i));
    CRawProcessor p;
    prepare_engine(p, w.take());
    c_tolvex_core& e = *p.engine;
    e.raw_decoder = decoder_id::decode_sinar_4shot;
    e.raw_width = e.raw_height = side;
    e.top_margin = e.left_margin = 0;
    e.width = e.height = side - 1;
    e.white_level = 0xFFFF;
    p.settle_geometry();
    CRawSettings settings;
    ASSERT_EQ(p.decode_and_prepare(&settings), S_OK);
    EXPECT_EQ(e.half_size_shift, 0);
    EXPECT_EQ(e.image_width, side - 1);
    ASSERT_EQ(p.backup_bytes, (side - 1) * (side - 1) * 8);
    EXPECT_EQ(std::memcmp(p.backup_image.get(), e.image.get(), p.backup_bytes), 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(p.backup_image[(side - 1) * (side - 1) - 1][k], 0) << k; // every colour reached every pixel
}

TEST(DecodeAndPrepare, FailuresReturnTheirCodeAndKeepOnlyWhatTheyMay) {
    const bayer_fixture f;
    struct failure_case {
        const char* what;
        std::function<void(CRawProcessor&)> arrange;
        HRESULT expected;
        bool frame_kept;
    };
    const failure_case cases[] = {
        {"no decoder", [](CRawProcessor& p) { p.engine->raw_decoder = decoder_id::none; }, TOLVEX_E_FILE_NOT_OPENED,
         false},
        {"file already closed", [](CRawProcessor& p) { p.engine->file.reset(); }, TOLVEX_E_FILE_NOT_OPENED, false},
        // A header claiming a frame that a few hundred bytes of codes could never describe.
        {"implausible frame", [](CRawProcessor& p) { p.engine->raw_width = p.engine->raw_height = 20000; },
         E_OUTOFMEMORY, false},
        {"implausible visible size",
         [](CRawProcessor& p) {
             p.engine->width = p.engine->height = 60000;
             p.settle_geometry();
         },
         E_OUTOFMEMORY, false},
        {"maker block longer than the file", [](CRawProcessor& p) { p.engine->meta_length = 1 << 20; }, E_OUTOFMEMORY,
         false},
        {"zero multiplier", [](CRawProcessor& p) { p.engine->camera_multipliers[1] = 0; }, E_UNEXPECTED, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CRawProcessor p;
        prepare_engine(p, f.stream());
        CRawSettings settings;
        k.arrange(p);
        EXPECT_EQ(p.decode_and_prepare(&settings), k.expected);
        inject_allocation_failure(0);
        ASSERT_TRUE(p.engine);
        EXPECT_EQ(bool(p.engine->raw_image), k.frame_kept);
        EXPECT_EQ(settings.darkness_level, -1); // nothing written into the settings
    }
}

TEST(DecodeAndPrepare, EveryAllocationFailureEndsWithItsCode) {
    // Allocations in order: the frame, the decoder's tables and rows, the working image and its backup.
    const bayer_fixture f;
    std::vector<HRESULT> results;
    std::vector<bool> frame_kept;
    for (uint64_t nth = 1; results.empty() || results.back() != S_OK; ++nth) {
        ASSERT_LT(nth, 50u);
        CRawProcessor p;
        prepare_engine(p, f.stream());
        CRawSettings settings;
        inject_allocation_failure(nth);
        results.push_back(p.decode_and_prepare(&settings));
        inject_allocation_failure(0);
        frame_kept.push_back(bool(p.engine->raw_image));
    }
    const size_t n = results.size();
    ASSERT_GE(n, 5u);
    EXPECT_EQ(results[0], E_OUTOFMEMORY);
    EXPECT_FALSE(frame_kept[0]);
    for (size_t i = 1; i + 3 < n; ++i) {
        EXPECT_EQ(results[i], TOLVEX_E_MEMORY_OPERATION) << i;
        EXPECT_TRUE(frame_kept[i]) << i;
    }
    for (size_t i = n - 3; i + 1 < n; ++i) {
        EXPECT_EQ(results[i], E_OUTOFMEMORY) << i;
        EXPECT_FALSE(frame_kept[i]) << i;
    }
}

TEST(DecodeAndPrepareDeathTest, TheEnvironmentSetsTheCeilingOfAllTheOpensBuffers) {
    // The ceiling is read once per process, so the open runs in a fresh one. The frame (952 bytes) and
    // the working image with its backup (336 bytes) each fit under 1200 bytes, but not together.
#ifdef TOLVEX_TEST_EMULATOR
    // An emulated test cannot start itself again; ctest gives each test a fresh process of its own anyway.
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    ::setenv("TOLVEX_MAX_ALLOCATION", "1200", 1);
    EXPECT_EXIT(
        {
            CRawProcessor p;
            prepare_engine(p, bayer_fixture().stream());
            CRawSettings settings;
            std::exit(p.decode_and_prepare(&settings) == E_OUTOFMEMORY && !p.engine->raw_image ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::unsetenv("TOLVEX_MAX_ALLOCATION");
}

TEST(DecodeAndPrepare, NeedsSettingsAndAnEngine) {
    CRawProcessor p;
    CRawSettings settings;
    EXPECT_EQ(p.decode_and_prepare(nullptr), E_POINTER);
    EXPECT_EQ(p.decode_and_prepare(&settings), TOLVEX_E_FILE_NOT_OPENED);
}

} // namespace
} // namespace tolvex
