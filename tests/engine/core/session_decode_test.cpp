// Decoding on an engine set up as identification leaves it: the decoded, assembled and white-balanced backup
// checked against values computed here from the samples, the open's summary, and every way the step can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "engine/core/memory.h"
#include "engine/core/session.h"
#include "tests/support/byte_writer.h"
#include "tests/support/ljpeg_encoder.h"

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
session::engine_ptr fixture_engine(std::vector<uint8_t> data, uint32_t data_offset = 16) {
    // Not from the guarded allocator: a test may lower its ceiling far below an engine's size.
    void* memory = std::malloc(sizeof(c_tolvex_core));
    EXPECT_TRUE(memory);
    session::engine_ptr engine(new (memory) c_tolvex_core);
    c_tolvex_core& e = *engine;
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
    return engine;
}

// The session continuing an open from that engine, after arrange has changed what identification left.
void prepare(session& s, std::vector<uint8_t> data, const std::function<void(c_tolvex_core&)>& arrange = {}) {
    session::engine_ptr e = fixture_engine(std::move(data));
    if (arrange)
        arrange(*e);
    s.open_identified(std::move(e));
}

TEST(SessionDecode, BackupHoldsTheBlackFreeBalancedAndClippedBlocks) {
    const bayer_fixture f;
    session p;
    prepare(p, f.stream());
    ASSERT_EQ(p.decode(), status());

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

    const c_tolvex_core& e = *p.engine();
    EXPECT_FALSE(e.file);
    EXPECT_FALSE(e.raw_image);
    ASSERT_EQ(e.image_height, 3);
    ASSERT_EQ(e.image_width, 7);
    ASSERT_EQ(p.backup_bytes(), 3u * 7 * 8);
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
                    ASSERT_EQ(p.backup()[R * 7 + C][k], expected) << "row " << r << " col " << c;
                }
    // The working image itself became the backup.
    EXPECT_FALSE(e.image);
    EXPECT_EQ(p.backup()[1][3], 0); // the dead photosite
    EXPECT_EQ(p.backup()[7 + 1][0], 65535);

    const open_summary& summary = p.summary();
    EXPECT_EQ(summary.black_level, uint32_t(common));
    EXPECT_EQ(summary.white_level, white);
    const float defaults[4] = {2.0f, 1.0f, 1.6f, 0};
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(summary.default_multipliers[k], defaults[k]) << k;
    EXPECT_EQ(summary.colors, 3);
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(summary.rgb_to_camera[c][j], c == j, 1e-12);

    // What a settings record is offered: the levels as assembly left them, the visible size, the balance applied.
    EXPECT_EQ(summary.assembled_black, uint32_t(common));
    EXPECT_EQ(summary.assembled_white, 4095u);
    EXPECT_EQ(summary.width, f.width);
    EXPECT_EQ(summary.height, f.height);
    float reference[4];
    std::copy(defaults, defaults + 4, reference);
    const auto estimate = c_tolvex_core::estimate_temperature(reference, 3, summary.camera_to_rgb, defaults, 3);
    EXPECT_EQ(summary.temperature, estimate.temperature);
    EXPECT_EQ(summary.green, estimate.green);
}

TEST(SessionDecode, TheDescriptionKeepsTheVisibleSizeThroughDecodingAndPreviews) {
    const bayer_fixture f;
    session p;
    prepare(p, f.stream());
    const auto sizes = [&p] {
        const file_description d = p.describe();
        return std::vector<int>{d.width, d.height, d.raw_width, d.raw_height, d.preview_width, d.preview_height};
    };
    const std::vector<int> identified = sizes();
    EXPECT_EQ(identified[0], f.width);
    EXPECT_EQ(identified[1], f.height);
    ASSERT_EQ(p.decode(), status());
    EXPECT_EQ(sizes(), identified);
    int columns = 0, rows = 0;
    ASSERT_EQ(p.preview_size(columns, rows), status());
    std::vector<uint8_t> bytes(size_t(columns) * rows * 3);
    ASSERT_EQ(p.render_preview({}, bytes.data(), size_t(columns) * 3, channel_order::rgb), status());
    EXPECT_EQ(sizes(), identified);
}

TEST(SessionDecode, OneColourFilesGetTheTemperatureOfGrey) {
    const bayer_fixture f;
    session p;
    prepare(p, f.stream(), [](c_tolvex_core& e) {
        e.cfa_pattern = 0;
        e.colors = 1;
    });
    ASSERT_EQ(p.decode(), status());
    EXPECT_EQ(p.engine()->image_width, f.width);
    EXPECT_EQ(p.backup()[0][1], 0); // one sample per pixel, in channel 0
    const auto grey = c_tolvex_core::rgb_to_temperature(1, 1, 1);
    EXPECT_EQ(p.summary().temperature, grey.temperature);
    EXPECT_EQ(p.summary().green, grey.green);
    EXPECT_FLOAT_EQ(p.summary().default_multipliers[0], 1.0f);
}

TEST(SessionDecode, FourShotFilesGetABackupOfThePixelsTheirDecoderMade) {
    // Four exposures of 24 x 24 samples, each shifted by a photosite, behind the table of their offsets.
    constexpr int side = 24;
    constexpr uint32_t shot_bytes = side * side * 2, first_shot = 16 + 16;
    test::byte_writer w;
    for (uint32_t shot = 0; shot < 4; ++shot)
        w.u32(first_shot + shot * shot_bytes);
    for (int shot = 0; shot < 4; ++shot)
        for (int i = 0; i < side * side; ++i)
            w.u16(static_cast<uint16_t>(1000 + 500 * shot + i));
    session p;
    prepare(p, w.take(), [](c_tolvex_core& e) {
        e.raw_decoder = decoder_id::decode_sinar_4shot;
        e.raw_width = e.raw_height = side;
        e.top_margin = e.left_margin = 0;
        e.width = e.height = side - 1;
        e.white_level = 0xFFFF;
    });
    ASSERT_EQ(p.decode(), status());
    const c_tolvex_core& e = *p.engine();
    EXPECT_EQ(e.half_size_shift, 0);
    EXPECT_EQ(e.image_width, side - 1);
    ASSERT_EQ(p.backup_bytes(), size_t{side - 1} * (side - 1) * 8);
    EXPECT_FALSE(e.image);
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(p.backup()[(side - 1) * (side - 1) - 1][k], 0) << k; // every colour reached every pixel
}

TEST(SessionDecode, FailuresReturnTheirStatusAndKeepOnlyWhatTheyMay) {
    const bayer_fixture f;
    const status too_short(status_code::cannot_decode, status_cause::file_too_short);
    struct failure_case {
        const char* what;
        std::function<void(c_tolvex_core&)> arrange;
        status expected;
    };
    const failure_case cases[] = {
        {"no decoder", [](c_tolvex_core& e) { e.raw_decoder = decoder_id::none; }, status_code::file_not_opened},
        {"file already closed", [](c_tolvex_core& e) { e.file.reset(); }, status_code::file_not_opened},
        // A header claiming a frame that a few hundred bytes of codes could never describe.
        {"implausible frame", [](c_tolvex_core& e) { e.raw_width = e.raw_height = 20000; }, too_short},
        {"implausible visible size", [](c_tolvex_core& e) { e.width = e.height = 60000; }, too_short},
        {"maker block longer than the file", [](c_tolvex_core& e) { e.meta_length = 1 << 20; }, too_short},
        // The YCbCr decoder's blocks round an odd side up to even, which a 16-bit field cannot hold for 65535.
        {"an odd side of 65535",
         [](c_tolvex_core& e) {
             e.raw_decoder = decoder_id::decode_kodak_ycbcr;
             e.width = 65535;
         },
         {status_code::cannot_decode, status_cause::empty_frame}},
        {"zero multiplier", [](c_tolvex_core& e) { e.camera_multipliers[1] = 0; }, status_code::unexpected_failure},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        session p;
        prepare(p, f.stream(), k.arrange);
        EXPECT_EQ(p.decode(), k.expected);
        ASSERT_TRUE(p.engine());
        EXPECT_FALSE(p.engine()->raw_image);
        // A failed decode is remembered, and nothing may be rendered from what it left.
        EXPECT_FALSE(p.decoded());
        EXPECT_EQ(p.decode(), k.expected);
        int columns = 0, rows = 0;
        EXPECT_EQ(p.run_preview({}, columns, rows), status_code::file_not_opened);
    }
}

TEST(SessionDecode, EveryAllocationFailureEndsWithItsStatus) {
    // Allocations in order: the frame, the decoder's tables and rows, the working image (which becomes the
    // backup). With one thread the fixture's working image is assembled over the frame instead, in order; with
    // more, its margins keep the rows from being assembled there in bands.
    const bayer_fixture f;
    auto outcomes = [&](unsigned threads, std::vector<bool>& frame_kept) {
        std::vector<status> results;
        for (uint64_t nth = 1; results.empty() || !results.back().ok(); ++nth) {
            EXPECT_LT(nth, 50u);
            if (nth >= 50)
                break;
            session p({.threads = threads});
            prepare(p, f.stream());
            inject_allocation_failure(nth);
            results.push_back(p.decode());
            inject_allocation_failure(0);
            frame_kept.push_back(bool(p.engine()->raw_image));
        }
        return results;
    };
    std::vector<bool> frame_kept, kept_alone;
    const std::vector<status> results = outcomes(2, frame_kept);
    const size_t n = results.size();
    ASSERT_GE(n, 5u);
    EXPECT_EQ(results[0], status_code::out_of_memory);
    EXPECT_FALSE(frame_kept[0]);
    for (size_t i = 1; i + 2 < n; ++i) {
        EXPECT_EQ(results[i], status_code::memory_operation) << i;
        EXPECT_TRUE(frame_kept[i]) << i;
    }
    for (size_t i = n - 2; i + 1 < n; ++i) {
        EXPECT_EQ(results[i], status_code::out_of_memory) << i;
        EXPECT_FALSE(frame_kept[i]) << i;
    }
    // Alone, the same failures but for the working image's, which is never allocated.
    const std::vector<status> alone = outcomes(1, kept_alone);
    ASSERT_EQ(alone.size() + 1, n);
    EXPECT_TRUE(std::equal(alone.begin(), alone.end() - 1, results.begin()));
}

TEST(SessionDecodeDeathTest, TheEnvironmentSetsTheCeilingOfAllTheOpensBuffers) {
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
            session p;
            prepare(p, bayer_fixture().stream());
            std::exit(p.decode() == status(status_code::out_of_memory) && !p.engine()->raw_image ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::unsetenv("TOLVEX_MAX_ALLOCATION");
}

TEST(SessionDecode, NeedsAnOpenFile) {
    session p;
    EXPECT_EQ(p.decode(), status_code::file_not_opened);
    EXPECT_EQ(p.decode_samples(), status_code::file_not_opened);
}

} // namespace
} // namespace tolvex
