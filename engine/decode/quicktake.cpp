// The QuickTake 100 coding: 4-bit green and 2-bit colour steps predicted from a padded byte work
// array, a sharpening pass, and the output curve to 10 bits.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/bit_readers.h"
#include "engine/core/engine.h"
#include "engine/decode/kodak_tables.h"

namespace tolvex {

namespace {

// The picture sits two bytes in from every edge of the work array.
constexpr int work_rows = 484, work_columns = 644;

uint8_t limit_byte(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

} // namespace

void c_tolvex_core::decode_quicktake_100() {
    if (!raw_image) // a header that made the processor allocate the full-colour image instead
        return;
    using namespace kodak;
    // The work array holds 480 x 640 pictures; larger geometry is decoded only that far.
    const int rows = std::min<int>(height, work_rows - 4);
    const int columns = std::min<int>(width, work_columns - 4);
    auto w = std::make_unique<uint8_t[][work_columns]>(work_rows);
    std::memset(w.get(), 0x80, sizeof(uint8_t[work_rows][work_columns]));

    read_bits(-1);
    int row, col, val = 0;
    for (row = 2; row < rows + 2; ++row) {
        for (col = 2 + (row & 1); col < columns + 2; col += 2) {
            val = ((w[row - 1][col - 1] + 2 * w[row - 1][col + 1] + w[row][col - 2]) >> 2) +
                  quicktake_green_step[read_bits(4)];
            w[row][col] = limit_byte(val);
            if (col < 4)
                w[row][col - 2] = w[row + 1][~row & 1] = limit_byte(val);
            if (row == 2)
                w[row - 1][col + 1] = w[row - 1][col + 3] = limit_byte(val);
        }
        w[row][col] = limit_byte(val);
    }
    for (int rb = 0; rb < 2; ++rb)
        for (row = 2 + rb; row < rows + 2; row += 2)
            for (col = 3 - (row & 1); col < columns + 2; col += 2) {
                int n = w[row - 2][col], west = w[row][col - 2];
                int sharp = 2;
                if (row >= 4 && col >= 4) {
                    int northwest = w[row - 2][col - 2];
                    int d = std::abs(n - west) + std::abs(n - northwest) + std::abs(west - northwest);
                    sharp = d < 4 ? 0 : d < 8 ? 1 : d < 16 ? 2 : d < 32 ? 3 : d < 48 ? 4 : 5;
                }
                val = ((n + west) >> 1) + quicktake_colour_step[sharp][read_bits(2)];
                w[row][col] = limit_byte(val);
                if (row < 4)
                    w[row - 2][col + 2] = limit_byte(val);
                if (col < 4)
                    w[row + 2][col - 2] = limit_byte(val);
            }
    for (row = 2; row < rows + 2; ++row)
        for (col = 3 - (row & 1); col < columns + 2; col += 2)
            w[row][col] = limit_byte(((w[row][col - 1] + 4 * w[row][col] + w[row][col + 1]) >> 1) - 256);

    const int stored_rows = std::min<int>(rows, raw_height), stored_columns = std::min<int>(columns, raw_width);
    for (row = 0; row < stored_rows; ++row)
        for (col = 0; col < stored_columns; ++col)
            raw_image[row * raw_width + col] = quicktake_curve[w[row + 2][col + 2]];
    white_level = 0x3FF;
}

} // namespace tolvex
