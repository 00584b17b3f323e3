// DNG sample data: uncompressed rows of any sample width, and lossless-JPEG tiles. Both store runs of one
// row through copy_dng_samples, which keeps the first of several interleaved samples per site and applies
// the linearisation curve.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/bit_readers.h"
#include "engine/core/engine.h"
#include "engine/core/memory.h"

namespace tolvex {

void c_tolvex_core::copy_dng_samples(int64_t row, int64_t col, int64_t count, const uint16_t* line, size_t& at,
                                     size_t length, bool identity) {
    if (count <= 0)
        return;
    if (raw_image) {
        const size_t step = raw_image_count;
        const size_t first = at;
        at += static_cast<size_t>(count) * step;
        if (row >= raw_height || col >= raw_width || first >= length)
            return;
        // Sites right of the frame, or whose sample lies past length, store nothing (a step of 0 reads
        // one sample for every site).
        const size_t fits = step ? (length - first + step - 1) / step : SIZE_MAX;
        const size_t n = std::min({static_cast<size_t>(count), static_cast<size_t>(raw_width - col), fits});
        uint16_t* to = raw_image.get() + static_cast<size_t>(row) * raw_width + static_cast<size_t>(col);
        const uint16_t* from = line + first;
        if (step == 1 && identity)
            std::memcpy(to, from, n * 2);
        else if (step == 1)
            for (size_t k = 0; k < n; ++k)
                to[k] = tone_curve[from[k]];
        else
            for (size_t k = 0; k < n; ++k)
                to[k] = tone_curve[from[k * step]];
    } else if (image) {
        const size_t step = static_cast<size_t>(std::max(tiff_samples, 0));
        const size_t first = at;
        at += static_cast<size_t>(count) * step;
        if (row >= height || col >= width)
            return;
        // A working pixel has four channels; further samples of a site are passed over.
        const size_t channels = static_cast<size_t>(std::clamp(tiff_samples, 0, 4));
        const int64_t n = std::min<int64_t>(count, width - col);
        working_pixel* to = image.get() + static_cast<size_t>(row) * width + static_cast<size_t>(col);
        for (int64_t k = 0; k < n; ++k) {
            const size_t from = first + static_cast<size_t>(k) * step;
            for (size_t c = 0; c < channels && from + c < length; ++c)
                to[k][c] = tone_curve[line[from + c]];
        }
    }
}

void c_tolvex_core::decode_dng_packed() {
    const size_t count = size_t{raw_width} * static_cast<size_t>(std::max(tiff_samples, 0));
    owned_buffer<uint16_t[]> line(static_cast<uint16_t*>(guarded_malloc(count, 2)));
    fail_memory(line.get(), "memory error");
    const bool identity = tone_curve_is_identity();
    for (uint32_t row = 0; row < raw_height; ++row) {
        if (bits_per_sample == 16) {
            read_u16_array(line.get(), static_cast<uint32_t>(count));
        } else {
            // Every row starts on a byte boundary.
            read_bits(-1);
            for (size_t i = 0; i < count; ++i)
                line[i] = static_cast<uint16_t>(read_bits(bits_per_sample));
        }
        size_t at = 0;
        copy_dng_samples(row, 0, raw_width, line.get(), at, count, identity);
    }
}

void c_tolvex_core::decode_dng_lossless() {
    if (raw_image_count == 0)
        return;
    const int64_t frame_rows = raw_image ? raw_height : height;
    const int64_t frame_cols = raw_image ? raw_width : width;
    const bool tiled = tile_length < 0x7FFFFFFF;
    // A tile's rows end at its width: a tile wider than the frame (padded, or one tile across) keeps its
    // extra columns to itself. An untiled stream's lines wrap at the frame's width.
    const int64_t row_end = tiled ? std::max<int64_t>(tile_width, 1) : std::min<int64_t>(tile_width, raw_width);
    // Every line of every tile is a unit of the data; the first tile's header tells the lines of each.
    auto spans = [](uint64_t whole, uint64_t part) { return (whole + part - 1) / std::max<uint64_t>(part, 1); };
    const uint64_t tiles = tiled ? spans(raw_width, tile_width) * spans(raw_height, tile_length) : 1;
    begin_data_units(tiles);
    const bool identity = tone_curve_is_identity();
    for (int64_t trow = 0, tcol = 0; trow < raw_height;) {
        int64_t save = tell_file();
        if (tiled) {
            // A TileOffsets tag with a single entry holds the tile's own offset rather than that of a
            // table, so a file of one tile covering the frame may stand at the stream already.
            const uint8_t* data = file->data();
            uint64_t at = file->position();
            bool one_tile = tile_width >= raw_width && tile_length >= raw_height;
            if (!(one_tile && at + 1 < file->size() && data[at] == 0xFF && data[at + 1] == 0xD8))
                seek_file(read_u32());
        }
        ljpeg_descriptor d;
        if (!read_ljpeg_header(d, 0))
            break;
        if (trow == 0 && tcol == 0)
            begin_data_units(tiles * static_cast<uint64_t>(std::max(d.line_count, 0)));
        const size_t length = size_t(d.line_width) * size_t(d.components);
        const int64_t jwide = int64_t{d.line_width} * (cfa_pattern ? d.components : 1) / raw_image_count;
        int64_t row = 0, col = 0;
        for (int jrow = 0; jrow < d.line_count; ++jrow) {
            // Rows only grow within a tile: once they pass the frame nothing more of the tile is stored,
            // and neither is it while the rest of the tile's samples fall right of the frame in this row.
            if (trow + row >= frame_rows ||
                (tcol + col >= frame_cols && row_end - col >= (int64_t{d.line_count} - jrow) * jwide))
                break;
            const uint16_t* line = decode_ljpeg_row(jrow, d);
            size_t at = 0;
            // The line's sites in runs that end where a tile row (or a frame line) ends.
            for (int64_t i = 0; i < jwide;) {
                const int64_t run = std::min(jwide - i, std::max<int64_t>(row_end - col, 1));
                copy_dng_samples(trow + row, tcol + col, run, line, at, length, identity);
                i += run;
                if ((col += run) >= row_end)
                    col = 0, ++row;
            }
        }
        seek_file(save + 4);
        if ((tcol += tile_width) >= raw_width) {
            tcol = 0;
            trow += tile_length;
        }
    }
}

} // namespace tolvex
