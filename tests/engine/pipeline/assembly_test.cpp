// Working-image assembly: where each stored sample lands for ordinary and diagonal sensors, which
// masked strips measure the channel blacks, the repair of dead photosites and the folding of blacks.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/core/thread_pool.h"
#include "tests/engine/pipeline/stage_engine.h"

namespace tolvex {
namespace {

using test::frame_geometry;
using test::pixel_at;
using test::raw_at;
using test::stage_engine;

uint16_t distinct(int r, int c) {
    return static_cast<uint16_t>(1000 + r * 100 + c);
}

TEST(Assembly, BayerBlocksGatherIntoOnePixelWithTheirColoursAsChannels) {
    // Odd visible size: the last working row and column have only half a block.
    auto e =
        stage_engine({.raw_height = 10, .raw_width = 12, .height = 7, .width = 9, .top_margin = 2, .left_margin = 3});
    test::fill_raw(*e, distinct);
    e->assemble_working_image();
    ASSERT_EQ(e->image_height, 4);
    ASSERT_EQ(e->image_width, 5);
    for (int R = 0; R < 4; ++R)
        for (int C = 0; C < 5; ++C) {
            const int r = 2 * R + 2, c = 2 * C + 3; // stored position of the block's red
            const bool last_row = 2 * R + 1 >= 7, last_col = 2 * C + 1 >= 9;
            const working_pixel& p = pixel_at(*e, R, C);
            EXPECT_EQ(p[0], distinct(r, c));
            EXPECT_EQ(p[1], last_col ? 0 : distinct(r, c + 1));
            EXPECT_EQ(p[3], last_row ? 0 : distinct(r + 1, c));
            EXPECT_EQ(p[2], last_row || last_col ? 0 : distinct(r + 1, c + 1));
        }
}

TEST(Assembly, EveryPatternFormPutsEachVisibleSampleIntoItsColourChannel) {
    // Written the plain way, photosite by photosite, so that the row-wise fast path is checked
    // against the definition; later photosites of a block overwrite earlier ones of the same colour.
    for (uint32_t pattern : {0xB4B4B4B4u, 0x94949494u, 0x16161616u, 0x61b4e11eu, 1u, 2u}) {
        SCOPED_TRACE(pattern);
        const frame_geometry g{.raw_height = 20,
                               .raw_width = 23,
                               .height = 17,
                               .width = 19,
                               .top_margin = 1,
                               .left_margin = 3,
                               .cfa_pattern = pattern};
        auto e = stage_engine(g);
        test::fill_raw(*e, distinct);
        e->assemble_working_image();
        std::vector<std::array<uint16_t, 4>> expected(size_t{e->image_height} * e->image_width);
        for (int r = 0; r < g.height; ++r)
            for (int c = 0; c < g.width; ++c)
                expected[size_t(r >> 1) * e->image_width + (c >> 1)][e->cfa_color(r, c)] =
                    distinct(r + g.top_margin, c + g.left_margin);
        for (size_t i = 0; i < expected.size(); ++i)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(e->image[i][k], expected[i][k]) << "pixel " << i << " channel " << k;
    }
}

TEST(Assembly, OverTheFrameItIsTheImageAssembledBesideIt) {
    struct in_place_case {
        frame_geometry g;
        bool in_any_order, in_order;
    };
    const in_place_case cases[] = {
        // Every working row's samples lie where that row goes; the last row of an odd height has half a block.
        {{.raw_height = 40, .raw_width = 16, .height = 40, .width = 16}, true, true},
        {{.raw_height = 41, .raw_width = 16, .height = 41, .width = 16}, true, true},
        // Margins move the samples ahead of their rows: in order only.
        {{.raw_height = 44, .raw_width = 20, .height = 40, .width = 16, .top_margin = 2, .left_margin = 3},
         false,
         true},
        {{.raw_height = 40, .raw_width = 17, .height = 39, .width = 15, .top_margin = 1}, false, true},
        // Rows past the stored ones, through the frame's spare rows and beyond its end.
        {{.raw_height = 36, .raw_width = 16, .height = 40, .width = 16, .top_margin = 4}, false, true},
        // An odd width without margins: each working row is longer than its samples, so beside the frame.
        {{.raw_height = 40, .raw_width = 15, .height = 40, .width = 15}, false, false},
    };
    for (uint32_t pattern : {0xB4B4B4B4u, 0x61b4e11eu, 1u})
        for (const in_place_case& k : cases)
            for (unsigned threads : {1u, 3u}) {
                frame_geometry g = k.g;
                g.cfa_pattern = pattern;
                SCOPED_TRACE(testing::Message() << pattern << " " << g.raw_height << "x" << g.raw_width << " "
                                                << g.height << "x" << g.width << " " << threads);
                thread_pool pool(threads);
                auto beside = stage_engine(g);
                auto over = stage_engine(g);
                for (auto* e : {beside.get(), over.get()}) {
                    e->pool = &pool;
                    test::fill_raw(*e, distinct);
                }
                over->image.reset();
                EXPECT_EQ(over->assembles_in_place(true), k.in_any_order);
                const bool in_place = over->assembles_in_place();
                EXPECT_EQ(in_place, threads == 1 ? k.in_order : k.in_any_order);
                if (!in_place)
                    continue;
                beside->assemble_working_image();
                over->assemble_working_image();
                EXPECT_FALSE(over->raw_image);
                ASSERT_TRUE(over->image);
                const size_t pixels = size_t{beside->image_height} * beside->image_width;
                for (size_t i = 0; i < pixels; ++i)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(over->image[i][c], beside->image[i][c]) << "pixel " << i << " channel " << c;
            }
}

TEST(Assembly, OneColourSensorFillsChannelZeroAtFullSize) {
    auto e = stage_engine({.raw_height = 4,
                           .raw_width = 6,
                           .height = 3,
                           .width = 5,
                           .top_margin = 1,
                           .left_margin = 1,
                           .cfa_pattern = 0});
    test::fill_raw(*e, distinct);
    e->assemble_working_image();
    ASSERT_EQ(e->image_height, 3);
    ASSERT_EQ(e->image_width, 5);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) {
            const working_pixel& p = pixel_at(*e, r, c);
            EXPECT_EQ(p[0], distinct(r + 1, c + 1));
            EXPECT_EQ(p[1] | p[2] | p[3], 0);
        }
}

TEST(Assembly, DiagonalSensorsAreTurnedIntoAnUprightRectangle) {
    // Worked by hand from the two walks; 0 marks the corners no stored sample reaches.
    struct diagonal_case {
        int layout;
        uint16_t raw_height, raw_width, top_margin, left_margin;
        uint16_t expected[3][3];
    };
    auto s = [](int r, int c) { return distinct(r, c); };
    const diagonal_case cases[] = {
        // Layout 1, two diagonal columns, one margin row above and below, one margin column.
        {1, 6, 3, 1, 1, {{0, s(1, 2), s(2, 2)}, {s(1, 1), s(2, 1), s(3, 2)}, {0, s(3, 1), s(4, 1)}}},
        // Layout 0 walks twice as many stored columns per row.
        {0, 2, 4, 0, 0, {{0, s(0, 2), s(0, 3)}, {s(0, 0), s(0, 1), s(1, 2)}, {0, s(1, 0), s(1, 1)}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.layout);
        auto e = stage_engine({.raw_height = k.raw_height,
                               .raw_width = k.raw_width,
                               .height = 3,
                               .width = 3,
                               .top_margin = k.top_margin,
                               .left_margin = k.left_margin,
                               .cfa_pattern = 0});
        e->fuji_diagonal_width = 2;
        e->fuji_layout = k.layout;
        test::fill_raw(*e, distinct);
        e->assemble_working_image();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(pixel_at(*e, r, c)[0], k.expected[r][c]) << "visible " << r << "," << c;
    }
}

TEST(Assembly, DiagonalSensorsUseTheTwoBitColourOfTheVisiblePosition) {
    auto e = stage_engine({.raw_height = 2, .raw_width = 4, .height = 3, .width = 3, .cfa_pattern = 0xB4B4B4B4});
    e->fuji_diagonal_width = 2;
    e->fuji_layout = 0;
    test::fill_raw(*e, distinct);
    e->assemble_working_image();
    // Visible (1, 1) is blue, from stored (0, 1); visible (2, 1) is green, from stored (1, 0).
    EXPECT_EQ(pixel_at(*e, 0, 0)[2], distinct(0, 1));
    EXPECT_EQ(pixel_at(*e, 1, 0)[1], distinct(1, 0));
}

// The masked strips a decoder gets when identification named none, as rectangles 0 and 1.
TEST(Assembly, DefaultMaskedStripsDependOnTheDecoder) {
    using rect = std::array<int32_t, 4>;
    struct strip_case {
        decoder_id decoder;
        const char* model;
        uint32_t flags;
        rect first, second;
    };
    // Visible rows [2, 8), columns [6, 10) of a 10 x 14 frame.
    const rect none{0, 0, 0, 0};
    const rect left{2, 0, 8, 6}, right{2, 10, 8, 14};
    const strip_case cases[] = {
        {decoder_id::decode_lossless_jpeg, "", 0, {2, 2, 8, 4}, {2, 12, 8, 14}},
        {decoder_id::decode_canon_crw, "", 0, {2, 2, 8, 4}, {2, 12, 8, 14}},
        {decoder_id::decode_sony_srf, "", 0, left, right},
        {decoder_id::decode_kodak_262, "", 0, left, right},
        {decoder_id::decode_eight_bit, "DC40", 0, left, right},
        {decoder_id::decode_eight_bit, "DC25", 0, none, none},
        {decoder_id::decode_packed, "", 0x20, left, right},
        {decoder_id::decode_packed, "", 0x1F, none, none},
        {decoder_id::decode_unpacked, "", 0, none, none},
        {decoder_id::decode_nokia_10bit, "", 0, {0, 0, 2, 4}, none},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(routine_name(k.decoder)) + " " + k.model);
        auto e = stage_engine(
            {.raw_height = 10, .raw_width = 14, .height = 6, .width = 4, .top_margin = 2, .left_margin = 6});
        e->raw_decoder = k.decoder;
        std::snprintf(e->model, sizeof e->model, "%s", k.model);
        e->decoder_flags = k.flags;
        e->assemble_working_image();
        EXPECT_EQ((rect{e->masked_areas[0][0], e->masked_areas[0][1], e->masked_areas[0][2], e->masked_areas[0][3]}),
                  k.first);
        EXPECT_EQ((rect{e->masked_areas[1][0], e->masked_areas[1][1], e->masked_areas[1][2], e->masked_areas[1][3]}),
                  k.second);
    }
}

TEST(Assembly, MaskedAreasGivenByIdentificationAreUsedAsTheyAre) {
    for (decoder_id decoder : {decoder_id::decode_lossless_jpeg, decoder_id::decode_nokia_10bit}) {
        auto e = stage_engine(
            {.raw_height = 10, .raw_width = 14, .height = 6, .width = 4, .top_margin = 2, .left_margin = 6});
        e->raw_decoder = decoder;
        // Rows 0 and 1 over the whole width, read beyond the frame's right edge too.
        const int32_t given[4] = {0, 0, 2, 20};
        std::copy(given, given + 4, e->masked_areas[0]);
        test::fill_raw(*e, [](int r, int c) { return static_cast<uint16_t>(r < 2 ? 40 + 3 * (c & 1) + 7 * r : 9); });
        e->assemble_working_image();
        EXPECT_TRUE(std::equal(given, given + 4, e->masked_areas[0]));
        EXPECT_EQ(e->masked_areas[1][3], 0);
        // Relative to the visible origin at (2, 6), stored row 0 holds red and green, row 1 second green
        // and blue: red 40, green 43, second green 47, blue 50.
        EXPECT_EQ(e->channel_black[0], 40u);
        EXPECT_EQ(e->channel_black[1], 43u);
        EXPECT_EQ(e->channel_black[3], 47u);
        EXPECT_EQ(e->channel_black[2], 50u);
    }
}

TEST(Assembly, ChannelBlacksAreTheTruncatedMeansOfTheStrips) {
    auto e =
        stage_engine({.raw_height = 10, .raw_width = 14, .height = 6, .width = 4, .top_margin = 2, .left_margin = 6});
    e->raw_decoder = decoder_id::decode_lossless_jpeg;
    test::fill_raw(*e, [](int r, int c) { return static_cast<uint16_t>(200 + r * 3 + c); });
    // The two cleared border columns on each side hold hot values that must not count.
    for (int r = 0; r < 10; ++r)
        for (int c : {0, 1, 4, 5, 10, 11})
            raw_at(*e, r, c) = 9999;
    e->assemble_working_image();
    uint32_t sum[4] = {}, count[4] = {};
    for (int r = 2; r < 8; ++r)
        for (int c : {2, 3, 12, 13}) {
            const int k = e->cfa_cell_color(r - 2, c - 6);
            sum[k] += 200 + r * 3 + c;
            count[k] += 1;
        }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(e->channel_black[k], sum[k] / count[k]) << k;
    EXPECT_EQ(e->black_level, 0u);
}

TEST(Assembly, ChannelBlacksStayWhenTheStripsCannotBeTrusted) {
    struct keep_case {
        const char* why;
        std::function<uint16_t(int, int)> strip_value;
        uint16_t visible_height;
    };
    const keep_case cases[] = {
        // As many zero samples as colour-0 samples: a dead strip.
        {"zero strips", [](int r, int c) { return static_cast<uint16_t>(((r + c) & 1) ? 0 : 50); }, 6},
        // A strip one row high never sees the colours of the second row.
        {"a colour missing", [](int, int) { return uint16_t{50}; }, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        auto e = stage_engine({.raw_height = 10,
                               .raw_width = 14,
                               .height = k.visible_height,
                               .width = 4,
                               .top_margin = 2,
                               .left_margin = 6});
        e->raw_decoder = decoder_id::decode_sony_srf;
        test::fill_raw(*e, k.strip_value);
        const uint32_t before[4] = {5, 6, 7, 8};
        std::copy(before, before + 4, e->channel_black);
        e->assemble_working_image();
        EXPECT_TRUE(std::equal(before, before + 4, e->channel_black));
    }
}

TEST(Assembly, PowerShot600TakesItsBlackLevelFromTheStripsAndRunsItsCorrection) {
    auto e = stage_engine({.raw_height = 4, .raw_width = 10, .height = 4, .width = 6, .left_margin = 2});
    e->raw_decoder = decoder_id::decode_canon_600;
    // Strips: columns 0, 1 and 8, 9 of four rows, sixteen samples averaging 30.5.
    test::fill_raw(*e, [](int r, int c) { return static_cast<uint16_t>(c < 2 || c >= 8 ? 30 + (r & 1) : 500); });
    e->black_level = 77;
    e->channel_black[0] = 3;
    e->assemble_working_image();
    // The camera's correction then runs with that black and folds it into the white level.
    EXPECT_EQ(e->white_level, (1023u - (30u - 4u)) * 1109u >> 9);
    EXPECT_EQ(e->black_level, 0u);
    EXPECT_EQ(e->channel_black[0], 3u); // the per-channel measurement does not run on this path
}

TEST(Assembly, PowerShot600WithoutMarginsMeasuresNothing) {
    auto e = stage_engine({.raw_height = 4, .raw_width = 6, .height = 4, .width = 6});
    e->raw_decoder = decoder_id::decode_canon_600;
    test::fill_raw(*e, [](int, int) { return uint16_t{500}; });
    e->black_level = 77;
    e->channel_black[1] = 3;
    e->assemble_working_image();
    EXPECT_EQ(e->black_level, 77u);
    EXPECT_EQ(e->channel_black[1], 3u);
    EXPECT_EQ(pixel_at(*e, 0, 0)[0], 500);
}

TEST(Assembly, StoredFrameIsNeverReadBeyondItsAllocation) {
    // Margins larger than the frame (a damaged header): what lies outside is simply not copied.
    auto e =
        stage_engine({.raw_height = 2, .raw_width = 4, .height = 12, .width = 8, .top_margin = 6, .left_margin = 3});
    test::fill_raw(*e, distinct);
    e->masked_areas[0][0] = -5;
    e->masked_areas[0][1] = -5;
    e->masked_areas[0][2] = 50;
    e->masked_areas[0][3] = 50;
    e->assemble_working_image();
    EXPECT_EQ(pixel_at(*e, 0, 0)[0], 0); // stored row 6 lies in the zeroed spare rows
}

TEST(ZeroRepair, DeadPhotositesTakeTheMeanOfTheirSameColourNeighbours) {
    auto e = stage_engine({.raw_height = 8, .raw_width = 8, .height = 8, .width = 8});
    test::fill_raw(*e, [](int r, int c) { return static_cast<uint16_t>(100 + 10 * r + c); });
    // Interior red at visible (4, 4), and a dead red at (2, 4) whose repair the next one reuses.
    raw_at(*e, 2, 4) = 0;
    raw_at(*e, 4, 4) = 0;
    // A dead red in the first two rows has no full neighbourhood and survives.
    raw_at(*e, 0, 4) = 0;
    // So does one in the first two columns.
    raw_at(*e, 4, 1) = 0;
    e->assemble_working_image();
    e->remove_zero_pixels();
    // (2, 4): the reds of rows 0, 2, 4 and columns 2, 4, 6, less (0, 4) and (4, 4), still 0.
    const uint32_t first = (102 + 106 + 122 + 126 + 142 + 146) / 6;
    EXPECT_EQ(pixel_at(*e, 1, 2)[0], first);
    // (4, 4) sees the repaired (2, 4) among its neighbours.
    const uint32_t second = (first + 122 + 126 + 142 + 146 + 162 + 164 + 166) / 8;
    EXPECT_EQ(pixel_at(*e, 2, 2)[0], second);
    EXPECT_EQ(pixel_at(*e, 0, 2)[0], 0);
    EXPECT_EQ(pixel_at(*e, 2, 0)[1], 0);
}

TEST(ZeroRepair, NeighboursThatAreAllZeroLeaveTheSampleZero) {
    auto e = stage_engine({.raw_height = 6, .raw_width = 6, .height = 6, .width = 6, .cfa_pattern = 0});
    e->assemble_working_image();
    e->remove_zero_pixels();
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(e->image[i][0], 0);
}

TEST(FoldChannelBlack, CommonPartMovesIntoTheBlackLevel) {
    c_tolvex_core e;
    const uint32_t blacks[4] = {12, 10, 11, 10};
    std::copy(blacks, blacks + 4, e.channel_black);
    e.black_level = 100;
    e.fold_channel_black();
    EXPECT_EQ(e.black_level, 110u);
    const uint32_t folded[4] = {112, 110, 111, 110};
    EXPECT_TRUE(std::equal(folded, folded + 4, e.channel_black));
}

} // namespace
} // namespace tolvex
