// The colour-temperature model: black-body whites, the search back from a colour, the estimate from
// multipliers and a camera matrix, and the normalisation that all of them rely on.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"

namespace tolvex {
namespace {

using core = c_tolvex_core;

TEST(NormalizeMultipliers, DividesByTheSmallestOfTheFirstN) {
    struct normalize_case {
        float in[4];
        int n;
        float out[4];
    };
    const float nan = std::nanf("");
    const normalize_case cases[] = {
        {{2.0f, 1.0f, 1.5f, 1.0f}, 4, {2.0f, 1.0f, 1.5f, 1.0f}},
        {{2.4f, 1.2f, 1.8f, 1.2f}, 4, {2.0f, 1.0f, 1.5f, 1.0f}},
        // Values past n neither count nor change.
        {{3.0f, 1.5f, 6.0f, 0.5f}, 3, {2.0f, 1.0f, 4.0f, 0.5f}},
        // A NaN never becomes the divisor.
        {{2.0f, nan, 4.0f, 1.0f}, 3, {1.0f, nan, 2.0f, 1.0f}},
    };
    for (const auto& k : cases) {
        float m[4];
        std::copy(k.in, k.in + 4, m);
        core::normalize_multipliers(m, k.n);
        for (int i = 0; i < 4; ++i)
            if (std::isnan(k.out[i]))
                EXPECT_TRUE(std::isnan(m[i]));
            else
                EXPECT_FLOAT_EQ(m[i], k.out[i]) << i;
    }
}

TEST(NormalizeMultipliers, ZeroSmallestThrowsUnexpected) {
    float m[4] = {1, 0, 2, 2};
    try {
        core::normalize_multipliers(m, 3);
        FAIL() << "no exception";
    } catch (const core::c_tolvex_internal_exception& error) {
        EXPECT_EQ(error.code, status_code::unexpected_failure);
    }
    EXPECT_EQ(m[0], 1); // nothing divided
}

TEST(TemperatureModel, BlackBodyWhitesInLinearSrgb) {
    struct white_case {
        double temperature;
        double r, g, b, tolerance;
    };
    const white_case cases[] = {
        {6500, 0.9994, 1, 0.9984, 1e-4},
        {3000, 1, 0.480, 0.147, 1e-3},
    };
    for (const auto& k : cases) {
        double rgb[3];
        core::temperature_to_rgb(k.temperature, rgb);
        EXPECT_NEAR(rgb[0], k.r, k.tolerance) << k.temperature;
        EXPECT_NEAR(rgb[1], k.g, k.tolerance) << k.temperature;
        EXPECT_NEAR(rgb[2], k.b, k.tolerance) << k.temperature;
    }
    // Every branch of the locus fit keeps the largest component at exactly 1.
    for (double t : {2000.0, 4000.0, 4001.0, 7000.0, 7001.0, 15000.0}) {
        double rgb[3];
        core::temperature_to_rgb(t, rgb);
        EXPECT_DOUBLE_EQ(std::max({rgb[0], rgb[1], rgb[2]}), 1.0) << t;
    }
}

TEST(TemperatureModel, SearchFindsTheTemperatureOfAWhite) {
    const auto grey = core::rgb_to_temperature(1, 1, 1);
    EXPECT_NEAR(grey.temperature, 6504, 5);
    EXPECT_NEAR(grey.green, 1.0006, 1e-3);
    struct round_trip {
        double temperature, tolerance;
    };
    for (const auto& k : {round_trip{7000, 2}, round_trip{4000, 3}, round_trip{2500, 10}, round_trip{12000, 10}}) {
        double rgb[3];
        core::temperature_to_rgb(k.temperature, rgb);
        const auto found = core::rgb_to_temperature(rgb[0], rgb[1], rgb[2]);
        EXPECT_NEAR(found.temperature, k.temperature, k.tolerance);
        EXPECT_NEAR(found.green, 1.0, 1e-3) << k.temperature;
    }
    // Eleven halvings from 8500 K inside [2000, 15000]: the search ends on their grid.
    const auto hottest = core::rgb_to_temperature(1, 1, 100);
    EXPECT_FLOAT_EQ(hottest.temperature, static_cast<float>(15000 - 6500.0 / 2048));
}

TEST(TemperatureModel, EstimateReadsTheCameraMatrixRowSums) {
    // Identity camera matrix: with multipliers equal to the reference every ratio is 1 and the white
    // is (1, 1, 1), as for a grey target.
    float camera_to_rgb[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    float reference[4] = {2.0f, 1.0f, 1.5f, 0};
    float m[4] = {2.0f, 1.0f, 1.5f, 0};
    const auto grey = core::estimate_temperature(m, 3, camera_to_rgb, reference, 3);
    const auto expected = core::rgb_to_temperature(1, 1, 1);
    EXPECT_EQ(grey.temperature, expected.temperature);
    EXPECT_EQ(grey.green, expected.green);

    // Doubling the red multiplier halves the red of the white: a warmer light than grey.
    float warmer[4] = {4.0f, 1.0f, 1.5f, 0};
    const auto warm = core::estimate_temperature(warmer, 3, camera_to_rgb, reference, 3);
    const auto half_red = core::rgb_to_temperature(0.5, 1, 1);
    EXPECT_EQ(warm.temperature, half_red.temperature);
    EXPECT_GT(warm.temperature, grey.temperature);
}

} // namespace
} // namespace tolvex
