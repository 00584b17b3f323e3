// The last pass of a preview: 16-bit working pixels through the 8-bit table into blue-green-red bytes,
// turned upright by the orientation code in the same pass, so no rotated copy of the image is ever made.
#include <algorithm>
#include <memory>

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

// write_oriented of the image the conversion would make of source, without that image: each band of output rows
// converts the source pixels it reads into a buffer of its own first (a row, or for turned pictures the band's
// columns in every row), so that the bytes are those of the converted image.
template <bool Rgb> void write_converted(thread_pool* pool, const c_tolvex_core& e, const working_pixel* source,
                                         int channels, const uint8_t* table, uint8_t* bytes, size_t stride) {
    const int width = e.width, height = e.height, flip = e.orientation;
    const size_t w = static_cast<size_t>(width);
    auto convert = [&](const working_pixel* from, working_pixel* to, size_t count, uint32_t(*unused)[0x2000]) {
        e.colour_conversion(from[0], to[0], count, e.camera_to_rgb, channels, unused);
    };
    if (!(flip & 4)) {
        for_row_bands(pool, height, 16, [&](int64_t first, int64_t last) {
            std::unique_ptr<working_pixel[]> row(new working_pixel[w]);
            std::unique_ptr<uint32_t[][0x2000]> unused(new uint32_t[4][0x2000]());
            for (int y = static_cast<int>(first); y < last; ++y) {
                const int source_row = flip & 2 ? height - 1 - y : y;
                convert(source + static_cast<size_t>(source_row) * w, row.get(), w, unused.get());
                write_row<false, Rgb>(row.get() + (flip & 1 ? width - 1 : 0), flip & 1 ? -1 : 1, width, table,
                                      bytes + static_cast<size_t>(y) * stride);
            }
        });
        return;
    }
    // Output row y walks source column y (mirrored by bit 0) down its rows (mirrored by bit 1).
    for_row_bands(pool, width, 32, [&](int64_t first, int64_t last) {
        const int64_t c0 = flip & 1 ? width - last : first, c1 = flip & 1 ? width - first : last;
        const size_t k = static_cast<size_t>(c1 - c0);
        std::unique_ptr<working_pixel[]> block(new working_pixel[k * static_cast<size_t>(height)]);
        std::unique_ptr<uint32_t[][0x2000]> unused(new uint32_t[4][0x2000]());
        for (int r = 0; r < height; ++r)
            convert(source + static_cast<size_t>(r) * w + static_cast<size_t>(c0),
                    block.get() + static_cast<size_t>(r) * k, k, unused.get());
        const ptrdiff_t down = flip & 2 ? -static_cast<ptrdiff_t>(k) : static_cast<ptrdiff_t>(k);
        const working_pixel* top = block.get() + (flip & 2 ? static_cast<size_t>(height - 1) * k : 0);
        for (int64_t y = first; y < last; ++y) {
            const int64_t column = (flip & 1 ? width - 1 - y : y) - c0;
            write_row<false, Rgb>(top + column, down, height, table, bytes + static_cast<size_t>(y) * stride);
        }
    });
}

} // namespace

void c_tolvex_core::write_converted_preview_bytes(const working_pixel* source, int channels, const uint8_t* table,
                                                  uint8_t* bytes, size_t stride, bool rgb) const {
    if (rgb)
        write_converted<true>(pool, *this, source, channels, table, bytes, stride);
    else
        write_converted<false>(pool, *this, source, channels, table, bytes, stride);
}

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
