// The last pass of a preview: 16-bit working pixels through the 8-bit table into blue-green-red bytes,
// turned upright by the orientation code in the same pass, so no rotated copy of the image is ever made.
#include <algorithm>

#include "engine/core/byte_load.h"
#include "engine/core/engine.h"
#include "engine/core/thread_pool.h"

namespace tolvex {

namespace {

// The three bytes of one pixel in the order asked for, in the low bytes of a little-endian word.
template <bool Grey, bool Rgb> inline uint32_t pixel_bytes(const uint16_t* p, const uint8_t* table) {
    const uint32_t red = table[p[0]];
    if constexpr (Grey)
        return red * 0x010101u;
    else if constexpr (Rgb)
        return red | uint32_t{table[p[1]]} << 8 | uint32_t{table[p[2]]} << 16;
    else
        return table[p[2]] | uint32_t{table[p[1]]} << 8 | red << 16;
}

// Source pixels of one output run, visited left to right in steps of `step` working pixels. Each pixel is one
// little-endian four-byte store whose last byte the next pixel overwrites; the run's last pixel stores three,
// so nothing is written past the run.
template <bool Grey, bool Rgb>
inline void write_row(const working_pixel* source, ptrdiff_t step, int count, const uint8_t* table, uint8_t* out) {
    if (count <= 0)
        return;
    for (int x = 1; x < count; ++x, source += step, out += 3) {
        store_le32(out, pixel_bytes<Grey, Rgb>(*source, table));
    }
    const uint32_t last = pixel_bytes<Grey, Rgb>(*source, table);
    out[0] = static_cast<uint8_t>(last);
    out[1] = static_cast<uint8_t>(last >> 8);
    out[2] = static_cast<uint8_t>(last >> 16);
}

// Output rows are independent, so they are written in bands on the pool's threads.
template <bool Grey, bool Rgb> void write_oriented(thread_pool* pool, const working_pixel* image, int width, int height,
                                                   int flip, const uint8_t* table, uint8_t* bytes, size_t stride) {
    const ptrdiff_t w = width;
    // Offsets of source (r, c) = first + r_step * r' + c_step * c' for output row r' and column c'.
    if (!(flip & 4)) {
        const ptrdiff_t row_step = flip & 2 ? -w : w, column_step = flip & 1 ? -1 : 1;
        const working_pixel* first = image + (flip & 2 ? (height - 1) * w : 0) + (flip & 1 ? width - 1 : 0);
        for_row_bands(pool, height, 16, [&](int64_t band_first, int64_t band_last) {
            for (int y = static_cast<int>(band_first); y < band_last; ++y)
                write_row<Grey, Rgb>(first + y * row_step, column_step, width, table,
                                     bytes + static_cast<size_t>(y) * stride);
        });
        return;
    }
    // Output row y walks source column y (mirrored by bit 0) down its rows (mirrored by bit 1); done in tiles
    // so that the column walks stay within a few cache lines of each source row.
    const ptrdiff_t down = flip & 2 ? -w : w, across = flip & 1 ? -1 : 1;
    const working_pixel* first = image + (flip & 2 ? (height - 1) * w : 0) + (flip & 1 ? width - 1 : 0);
    constexpr int tile = 32;
    for_row_bands(pool, width, tile, [&](int64_t band_first, int64_t band_last) {
        for (int y0 = static_cast<int>(band_first); y0 < band_last; y0 += tile)
            for (int x0 = 0; x0 < height; x0 += tile) {
                const int y1 = static_cast<int>(std::min<int64_t>(y0 + tile, band_last));
                const int count = std::min(tile, height - x0);
                for (int y = y0; y < y1; ++y)
                    write_row<Grey, Rgb>(first + y * across + x0 * down, down, count, table,
                                         bytes + static_cast<size_t>(y) * stride + static_cast<size_t>(x0) * 3);
            }
    });
}

} // namespace

void c_tolvex_core::preview_size(int& columns, int& rows) const {
    const bool turned = orientation & 4;
    columns = turned ? height : width;
    rows = turned ? width : height;
}

void c_tolvex_core::write_preview_bytes(const uint8_t* table, uint8_t* bytes, size_t stride, bool rgb) const {
    if (colors == 1)
        write_oriented<true, false>(pool, image.get(), width, height, orientation, table, bytes, stride);
    else if (rgb)
        write_oriented<false, true>(pool, image.get(), width, height, orientation, table, bytes, stride);
    else
        write_oriented<false, false>(pool, image.get(), width, height, orientation, table, bytes, stride);
}

} // namespace tolvex
