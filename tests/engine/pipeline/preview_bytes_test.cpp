// The oriented blue-green-red pass: every flip code against the plain per-pixel rule, the quarter-turn
// examples on a 3 x 2 image, and grey output for one-colour images.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "tests/engine/pipeline/working_image.h"

namespace tolvex {
namespace {

// Distinct table values, so a byte shows which channel value it came from.
std::vector<uint8_t> spread_table() {
    std::vector<uint8_t> table(0x10000);
    for (int i = 0; i < 0x10000; ++i)
        table[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return table;
}

// Pixel (r, c) holds values that name its row and column in every channel.
void set_labelled_image(c_tolvex_core& e, int width, int height) {
    std::vector<test::pixel4> pixels;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            pixels.push_back({static_cast<uint16_t>(r * 256 + c), static_cast<uint16_t>(20000 + r * 256 + c),
                              static_cast<uint16_t>(40000 + r * 256 + c), 0});
    test::set_working_image(e, width, height, pixels);
}

// The rule as stated: output (y, x) reads source (r, c) after the exchange and the two mirrors.
std::vector<uint8_t> oriented_by_rule(const c_tolvex_core& e, const std::vector<uint8_t>& table) {
    const int w = e.width, h = e.height, f = e.orientation;
    const int ow = f & 4 ? h : w, oh = f & 4 ? w : h;
    std::vector<uint8_t> out;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            int r = f & 4 ? x : y, c = f & 4 ? y : x;
            if (f & 2)
                r = h - 1 - r;
            if (f & 1)
                c = w - 1 - c;
            const uint16_t* p = e.image[r * w + c];
            out.insert(out.end(), {table[p[2]], table[p[1]], table[p[0]]});
        }
    return out;
}

std::vector<uint8_t> render(const c_tolvex_core& e, const std::vector<uint8_t>& table, int& columns, int& rows) {
    e.preview_size(columns, rows);
    std::vector<uint8_t> bytes(static_cast<size_t>(columns) * rows * 3, 0xEE);
    e.write_preview_bytes(table.data(), bytes.data(), static_cast<size_t>(columns) * 3, false);
    return bytes;
}

TEST(PreviewBytes, EveryFlipCodeFollowsTheRuleAcrossTileBoundaries) {
    const std::vector<uint8_t> table = spread_table();
    for (auto [width, height] : {std::pair{3, 2}, std::pair{37, 70}, std::pair{65, 33}})
        for (int flip = 0; flip < 8; ++flip) {
            c_tolvex_core e;
            e.colors = 3;
            e.orientation = flip;
            set_labelled_image(e, width, height);
            int columns = 0, rows = 0;
            const std::vector<uint8_t> bytes = render(e, table, columns, rows);
            EXPECT_EQ(columns, flip & 4 ? height : width);
            EXPECT_EQ(rows, flip & 4 ? width : height);
            ASSERT_EQ(bytes, oriented_by_rule(e, table)) << width << "x" << height << " flip " << flip;
        }
}

TEST(PreviewBytes, QuarterTurnsOfAThreeByTwoImage) {
    const std::vector<uint8_t> table = spread_table();
    struct row {
        int flip, columns, rows;
        int source_row, source_column; // of output pixel (0, 0)
    };
    for (const row c : {row{0, 3, 2, 0, 0}, row{3, 3, 2, 1, 2}, row{6, 2, 3, 1, 0}, row{5, 2, 3, 0, 2}}) {
        c_tolvex_core e;
        e.colors = 3;
        e.orientation = c.flip;
        set_labelled_image(e, 3, 2);
        int columns = 0, rows = 0;
        const std::vector<uint8_t> bytes = render(e, table, columns, rows);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
        const int label = c.source_row * 256 + c.source_column;
        EXPECT_EQ(bytes[0], table[40000 + label]) << c.flip;
        EXPECT_EQ(bytes[1], table[20000 + label]) << c.flip;
        EXPECT_EQ(bytes[2], table[label]) << c.flip;
    }
}

TEST(PreviewBytes, OneColourImagesAreGrey) {
    const std::vector<uint8_t> table = spread_table();
    c_tolvex_core e;
    e.colors = 1;
    e.orientation = 6;
    set_labelled_image(e, 3, 2);
    int columns = 0, rows = 0;
    const std::vector<uint8_t> bytes = render(e, table, columns, rows);
    // Output (0, 1) comes from source row 0, column 0 under a clockwise quarter turn.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bytes[k], table[256]) << k;
        EXPECT_EQ(bytes[3 + k], table[0]) << k;
    }
}

} // namespace
} // namespace tolvex
