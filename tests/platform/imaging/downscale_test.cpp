// The area-averaging downscale against the box filter computed here straight from its definition, over sizes
// that stress the spans (primes, extreme ratios, single rows and columns), and the size rule.
#include "platform/imaging/downscale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace tolvex::imaging {
namespace {

struct rgb_picture {
    uint32_t width, height;
    size_t stride;
    std::vector<uint8_t> bytes;
};

rgb_picture random_picture(uint32_t width, uint32_t height, uint32_t seed, size_t padding = 0) {
    rgb_picture p{width, height, size_t{width} * 3 + padding, {}};
    p.bytes.resize(p.stride * height);
    std::mt19937 random(seed);
    for (uint8_t& b : p.bytes)
        b = static_cast<uint8_t>(random());
    return p;
}

// Output pixel (i, j) covers [i W / w, (i + 1) W / w) x [j H / h, (j + 1) H / h) of the source. In units where a
// source pixel is w x h, that is [i W, (i + 1) W) x [j H, (j + 1) H), and the overlaps are whole numbers.
std::vector<uint8_t> reference(const uint8_t* source, uint32_t width, uint32_t height, size_t stride,
                               uint32_t out_width, uint32_t out_height) {
    std::vector<uint8_t> out(size_t{out_width} * out_height * 3);
    const uint64_t W = width, H = height, w = out_width, h = out_height;
    for (uint64_t j = 0; j < h; ++j)
        for (uint64_t i = 0; i < w; ++i)
            for (int c = 0; c < 3; ++c) {
                unsigned __int128 sum = 0;
                for (uint64_t y = j * H / h; y * h < (j + 1) * H; ++y) {
                    const uint64_t oy = std::min((y + 1) * h, (j + 1) * H) - std::max(y * h, j * H);
                    for (uint64_t x = i * W / w; x * w < (i + 1) * W; ++x) {
                        const uint64_t ox = std::min((x + 1) * w, (i + 1) * W) - std::max(x * w, i * W);
                        sum += static_cast<unsigned __int128>(ox * oy) * source[y * stride + x * 3 + c];
                    }
                }
                // Rounded to nearest, halves up: floor(sum / area + 1/2).
                const unsigned __int128 area = W * H;
                out[(j * w + i) * 3 + c] = static_cast<uint8_t>((2 * sum + area) / (2 * area));
            }
    return out;
}

std::vector<uint8_t> scaled(const uint8_t* source, uint32_t width, uint32_t height, size_t stride, uint32_t out_width,
                            uint32_t out_height) {
    std::vector<uint8_t> out(size_t{out_width} * out_height * 3, 0xA5);
    EXPECT_TRUE(downscale(source, width, height, stride, out.data(), out_width, out_height, size_t{out_width} * 3));
    return out;
}

TEST(Downscale, EqualsTheBoxFilterOverAwkwardSizes) {
    struct {
        uint32_t width, height, out_width, out_height;
    } cases[] = {
        {1, 1, 1, 1},
        {2, 2, 1, 1},
        {3, 3, 2, 2},
        {97, 89, 13, 11},
        {101, 103, 100, 102},
        {89, 97, 3, 89},
        {7, 5, 7, 2},
        {1000, 1, 3, 1},
        {1, 1000, 1, 7},
        {1024, 3, 1, 1},
        {640, 480, 256, 192},
        {509, 2, 17, 1},
        {31, 37, 29, 1},
        {64, 64, 63, 63},
        {1013, 1009, 1000, 1001}, // a million units of area: the division's large divisors
    };
    uint32_t seed = 1;
    for (const auto& c : cases) {
        const rgb_picture p = random_picture(c.width, c.height, seed, seed % 3 * 5);
        ++seed;
        EXPECT_EQ(scaled(p.bytes.data(), p.width, p.height, p.stride, c.out_width, c.out_height),
                  reference(p.bytes.data(), p.width, p.height, p.stride, c.out_width, c.out_height))
            << c.width << " x " << c.height << " -> " << c.out_width << " x " << c.out_height;
    }
}

TEST(Downscale, KnownTwoToOneBoxesRoundHalvesUp) {
    // Two pixels by two become one: the mean of each channel's four samples.
    const uint8_t source[] = {
        0, 10, 255, 1, 20, 255, /* */ 100, 0, 0, 1, 2, 3, //
        0, 30, 255, 1, 40, 254, /* */ 100, 0, 0, 1, 2, 4, //
    };
    // (0 + 1 + 0 + 1) / 4 = 0.5 -> 1; (10 + 20 + 30 + 40) / 4 = 25; (255 * 3 + 254) / 4 = 254.75 -> 255;
    // (100 + 1 + 100 + 1) / 4 = 50.5 -> 51; (0 + 2 + 0 + 2) / 4 = 1; (0 + 3 + 0 + 4) / 4 = 1.75 -> 2.
    const std::vector<uint8_t> expected = {1, 25, 255, 51, 1, 2};
    EXPECT_EQ(scaled(source, 4, 2, 12, 2, 1), expected);
}

TEST(Downscale, FlatPicturesStayFlatAndEqualSizesCopy) {
    for (uint8_t value : {0, 1, 128, 254, 255})
        for (auto [w, h, ow, oh] : {std::array<uint32_t, 4>{211, 7, 5, 3}, {13, 1013, 2, 101}, {3, 3, 1, 2}}) {
            const std::vector<uint8_t> flat(size_t{w} * h * 3, value);
            const std::vector<uint8_t> out = scaled(flat.data(), w, h, size_t{w} * 3, ow, oh);
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](uint8_t b) { return b == value; })) << int{value};
        }
    // Rows keep their padding untouched on both sides; equal sizes give the source's pixels.
    const rgb_picture p = random_picture(17, 9, 7, 4);
    std::vector<uint8_t> out(19 * 3 * 9, 0xA5);
    ASSERT_TRUE(downscale(p.bytes.data(), 17, 9, p.stride, out.data(), 17, 9, 19 * 3));
    for (uint32_t y = 0; y < 9; ++y) {
        EXPECT_TRUE(std::equal(out.begin() + y * 57, out.begin() + y * 57 + 51, p.bytes.begin() + y * p.stride));
        EXPECT_TRUE(
            std::all_of(out.begin() + y * 57 + 51, out.begin() + y * 57 + 57, [](uint8_t b) { return b == 0xA5; }));
    }
}

TEST(Downscale, TallReductionsBeyondThirtyTwoBitSums) {
    // One row repeated (stride 0) 16,843,010 times: the sum of one output row's weights times 255 no longer
    // fits 32 bits, and white must stay white.
    const uint8_t row[] = {255, 255, 255, 0, 128, 255, 255, 7, 0};
    const uint32_t tall = 16843010;
    EXPECT_EQ(scaled(row, 3, tall, 0, 1, 1), (std::vector<uint8_t>{170, 130, 170}));
    std::vector<uint8_t> twice(row, row + 9);
    twice.insert(twice.end(), row, row + 9);
    EXPECT_EQ(scaled(row, 3, tall, 0, 3, 2), twice);
}

TEST(Downscale, RefusesSizesItCannotServe) {
    const std::vector<uint8_t> source(4 * 4 * 3, 9);
    std::vector<uint8_t> out(5 * 5 * 3, 0xA5);
    const struct {
        uint32_t width, height, out_width, out_height;
    } cases[] = {{4, 4, 5, 4}, {4, 4, 4, 5}, {4, 4, 0, 1}, {4, 4, 1, 0}, {0, 4, 0, 1}, {1u << 25, 1u << 24, 1, 1}};
    for (const auto& c : cases)
        EXPECT_FALSE(downscale(source.data(), c.width, c.height, 0, out.data(), c.out_width, c.out_height, 15))
            << c.width << " x " << c.height << " -> " << c.out_width << " x " << c.out_height;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xA5; }));
    EXPECT_FALSE(downscale(nullptr, 4, 4, 12, out.data(), 2, 2, 6));
}

TEST(DownscaledSize, LongestSideBecomesTheLimitAndTheOtherIsRounded) {
    struct {
        uint32_t width, height, max_side;
        picture_size expected;
    } cases[] = {
        {6000, 4000, 256, {256, 171}}, // 170.67
        {4000, 6000, 256, {171, 256}},
        {8, 3, 4, {4, 2}},      // 1.5: halves up
        {9, 4, 4, {4, 2}},      // 1.78
        {10, 3, 4, {4, 1}},     // 1.2
        {1000, 1, 10, {10, 1}}, // 0.01: at least one pixel
        {5, 5, 3, {3, 3}},
        {100, 60, 100, {100, 60}},  // within the limit: kept
        {100, 60, 1000, {100, 60}}, // never enlarged
        {0, 5, 3, {0, 0}},
        {5, 5, 0, {0, 0}},
        {UINT32_MAX, UINT32_MAX - 1, UINT32_MAX - 2, {UINT32_MAX - 2, UINT32_MAX - 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downscaled_size(c.width, c.height, c.max_side), c.expected)
            << c.width << " x " << c.height << " at " << c.max_side;
}

} // namespace
} // namespace tolvex::imaging
