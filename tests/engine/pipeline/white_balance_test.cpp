// White balance at open: which multipliers win (white reference, as-shot values, the image itself),
// their normalisation, and the black subtraction, scaling and clipping of every working value.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/pipeline/stage_engine.h"

namespace tolvex {
namespace {

using test::pixel_at;
using test::stage_engine;

// A 4 x 4 Bayer frame (2 x 2 working pixels) with the levels a 12-bit camera with black 128 has.
std::unique_ptr<c_tolvex_core> twelve_bit_engine() {
    auto e = stage_engine({.raw_height = 4, .raw_width = 4, .height = 4, .width = 4});
    e->black_level = 128;
    e->white_level = 4095 + 128;
    const uint32_t blacks[4] = {130, 128, 129, 128};
    std::copy(blacks, blacks + 4, e->channel_black);
    return e;
}

void set_multipliers(float (&target)[4], float a, float b, float c, float d) {
    target[0] = a;
    target[1] = b;
    target[2] = c;
    target[3] = d;
}

TEST(WhiteBalance, AsShotMultipliersScaleBlackFreeValuesAndClip) {
    auto e = twelve_bit_engine();
    set_multipliers(e->camera_multipliers, 2.4f, 1.2f, 1.8f, 1.2f);
    const uint16_t values[4][4] = {
        {4223, 4223, 4223, 4223}, {0, 2000, 129, 128}, {100, 1000, 3000, 4000}, {131, 129, 130, 129}};
    for (int i = 0; i < 4; ++i)
        std::copy(values[i], values[i] + 4, e->image[i]);
    e->apply_white_balance();

    EXPECT_EQ(e->white_level, 4095u);
    EXPECT_FLOAT_EQ(e->scale_multipliers[0], 2.0f);
    EXPECT_FLOAT_EQ(e->scale_multipliers[1], 1.0f);
    EXPECT_FLOAT_EQ(e->scale_multipliers[2], 1.5f);
    EXPECT_FLOAT_EQ(e->scale_multipliers[3], 1.0f);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
            const uint16_t v = values[i][k];
            const float factor = static_cast<float>(double(e->scale_multipliers[k]) * 65535 / 4095);
            const double scaled = std::trunc(double(float(int(v) - int(e->channel_black[k])) * factor));
            const uint16_t expected = v == 0 ? 0 : static_cast<uint16_t>(std::clamp(scaled, 0.0, 65535.0));
            EXPECT_EQ(e->image[i][k], expected) << "value " << v << " channel " << k;
        }
    // Saturation of the least amplified channels lands at the top; the red is clipped there.
    EXPECT_GE(e->image[0][1], 65534);
    EXPECT_EQ(e->image[0][0], 65535);
    // Zero stays zero; values at or below their black become 0.
    EXPECT_EQ(e->image[1][0], 0);
    EXPECT_EQ(e->image[2][0], 0);
    EXPECT_EQ(e->image[1][3], 0);
}

TEST(WhiteBalance, FourthChannelTakesTheGreenMultiplierForThreeColours) {
    for (int colors : {3, 4}) {
        auto e = twelve_bit_engine();
        e->colors = colors;
        set_multipliers(e->camera_multipliers, 2.4f, 1.2f, 1.8f, 0);
        e->apply_white_balance();
        // Three colours: {2.4, 1.2, 1.8, 1.2} over 1.2. Four: the fourth is 1 and the smallest.
        EXPECT_FLOAT_EQ(e->scale_multipliers[3], 1.0f) << colors;
        EXPECT_FLOAT_EQ(e->scale_multipliers[1], colors == 3 ? 1.0f : 1.2f) << colors;
    }
}

TEST(WhiteBalance, WhiteReferenceWinsUnlessAColourNeverRisesAboveBlack) {
    struct reference_case {
        const char* why;
        int flat_colour; // a colour whose cells sit at its black; -1 for none
        float as_shot[4];
        float expected[4];
    };
    const reference_case cases[] = {
        // Cells of colour k are 50 (k + 1) above black, sixteen of each: multipliers 1 / (50 (k + 1)).
        {"reference", -1, {9, 9, 9, 9}, {4.0f, 2.0f, 4.0f / 3, 1.0f}},
        {"as shot", 2, {3, 1.5f, 2.25f, 1.5f}, {2.0f, 1.0f, 1.5f, 1.0f}},
        // Neither usable: identification's daylight values stand.
        {"daylight", 2, {1.1f, 1, 0, 1}, {1.5f, 1.0f, 1.25f, 1.0f}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        auto e = twelve_bit_engine();
        std::fill(e->channel_black, e->channel_black + 4, 100);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                const int colour = e->cfa_cell_color(r, c);
                e->white_block[r][c] = static_cast<uint16_t>(colour == k.flat_colour ? 100 : 100 + 50 * (colour + 1));
            }
        std::copy(k.as_shot, k.as_shot + 4, e->camera_multipliers);
        set_multipliers(e->scale_multipliers, 1.5f, 1, 1.25f, 0);
        e->apply_white_balance();
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(e->scale_multipliers[i], k.expected[i]) << i;
    }
}

TEST(WhiteBalance, AutomaticBalanceSkipsBlocksNearSaturation) {
    // Two 8 x 8 blocks of visible positions, side by side.
    auto e = stage_engine({.raw_height = 8, .raw_width = 16, .height = 8, .width = 16});
    e->white_level = 1000;
    std::fill(e->channel_black, e->channel_black + 4, 10);
    e->camera_multipliers[0] = -1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            for (int k = 0; k < 4; ++k)
                pixel_at(*e, r, c)[k] = static_cast<uint16_t>(c < 4 ? 10 + 100 * (k + 1) : 200);
    pixel_at(*e, 3, 3)[0] = 5;   // below black: adds 0 but still counts
    pixel_at(*e, 2, 6)[2] = 976; // above 1000 - 25: the whole second block is left out
    e->apply_white_balance();
    float expected[4];
    for (int k = 0; k < 4; ++k)
        expected[k] = static_cast<float>(16.0 / (k == 0 ? 15 * 100 : 16 * 100 * (k + 1)));
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(e->scale_multipliers[k], expected[k] / expected[3]) << k;
}

TEST(WhiteBalance, AutomaticBalanceWithoutColourFilterReadsEveryChannel) {
    auto e = stage_engine({.raw_height = 8, .raw_width = 8, .height = 8, .width = 8, .cfa_pattern = 0});
    e->white_level = 60000;
    e->camera_multipliers[0] = -1;
    set_multipliers(e->scale_multipliers, 1, 1, 1, 0);
    for (int i = 0; i < 64; ++i) {
        e->image[i][0] = 400;
        e->image[i][1] = 100;
        e->image[i][2] = 200;
    }
    e->apply_white_balance();
    // Channel 3 sums to 0 and keeps its multiplier of 0, which the green then replaces.
    EXPECT_FLOAT_EQ(e->scale_multipliers[0], 1.0f);
    EXPECT_FLOAT_EQ(e->scale_multipliers[1], 4.0f);
    EXPECT_FLOAT_EQ(e->scale_multipliers[2], 2.0f);
    EXPECT_FLOAT_EQ(e->scale_multipliers[3], 4.0f);
}

TEST(WhiteBalance, ZeroSmallestMultiplierIsAnInternalError) {
    auto e = twelve_bit_engine();
    set_multipliers(e->camera_multipliers, 2, 0, 1, 1);
    try {
        e->apply_white_balance();
        FAIL() << "no exception";
    } catch (const c_tolvex_core::c_tolvex_internal_exception& error) {
        EXPECT_EQ(error.code, status_code::unexpected_failure);
    }
}

} // namespace
} // namespace tolvex
