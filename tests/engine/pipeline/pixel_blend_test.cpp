// The blend that resampling uses: known values at the edges of its range, and the portable form against
// the form this processor runs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "engine/pipeline/pixel_blend.h"

namespace tolvex {
namespace {

using pixel4 = std::array<uint16_t, 4>;

template <class Blend> pixel4 blended(int n, pixel4 a, pixel4 b, double f) {
    pixel4 out{};
    const Blend blend(n);
    blend(a.data(), b.data(), f, out.data());
    return out;
}

TEST(PixelBlend, RoundsSaturatesAndClearsUnusedChannels) {
    struct row {
        int n;
        pixel4 a, b;
        double f;
        pixel4 expected;
    };
    const row rows[] = {
        {4, {100, 0, 65535, 7}, {200, 65535, 65535, 9}, 0.25, {125, 16384, 65535, 8}},
        {2, {100, 0, 65535, 7}, {200, 65535, 65535, 9}, 0.25, {125, 16384, 0, 0}},
        {0, {1, 2, 3, 4}, {5, 6, 7, 8}, 0.5, {0, 0, 0, 0}},
        // Past the last row a fraction above 1 extrapolates: out of range saturates either way.
        {3, {0, 65535, 1000, 0}, {65535, 0, 3000, 0}, 1.5, {65535, 0, 4000, 0}},
        {3, {0, 65535, 1000, 0}, {65535, 0, 3000, 0}, -0.5, {0, 65535, 0, 0}},
        // Beyond what a 32-bit truncation holds, and not a number: the conversion's fixed answer.
        {2, {0, 10, 0, 0}, {65535, 0, 0, 0}, 1e9, {65535, 65535, 0, 0}},
        {1, {5, 5, 5, 5}, {5, 5, 5, 5}, std::nan(""), {65535, 0, 0, 0}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(blended<portable_pixel_blend>(r.n, r.a, r.b, r.f), r.expected) << r.f;
        EXPECT_EQ(blended<pixel_blend>(r.n, r.a, r.b, r.f), r.expected) << r.f;
    }
}

TEST(PixelBlend, PortableFormAgreesWithThisProcessorsForm) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> value(0, 65535), channels(0, 4);
    std::uniform_real_distribution<double> fraction(-0.25, 1.75);
    for (int i = 0; i < 100000; ++i) {
        pixel4 a, b;
        for (int k = 0; k < 4; ++k) {
            a[k] = static_cast<uint16_t>(value(random));
            b[k] = static_cast<uint16_t>(value(random));
        }
        const int n = channels(random);
        const double f = fraction(random);
        ASSERT_EQ(blended<portable_pixel_blend>(n, a, b, f), blended<pixel_blend>(n, a, b, f)) << i;
    }
}

} // namespace
} // namespace tolvex
