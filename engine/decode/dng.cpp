// DNG sample data: uncompressed rows of any sample width, and lossless-JPEG tiles. Both store runs of one
// row through copy_dng_samples, which keeps the first of several interleaved samples per site and applies
// the linearisation curve.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/bit_readers.h"
#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/core/thread_pool.h"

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

namespace {

// What every tile of a lossless DNG shares: the frame it is stored into and where its rows end.
struct tile_layout {
    int64_t frame_rows, frame_cols;
    int64_t row_end;
    bool identity;
};

// The lines of one tile, the units of a lossless DNG's data: how many its header names, how many were
// decoded and how many of those before its stream ran out, and whether it did.
struct tile_lines {
    uint64_t named = 0, done = 0, held = 0;
    bool ran_out = false;
};

// One tile's stream from where the cursor stands, stored with its top left at (trow, tcol). False when its
// header does not read (nothing is stored then).
bool decode_tile(c_tolvex_core& e, ljpeg_cursor& at, const tile_layout& t, int64_t trow, int64_t tcol,
                 tile_lines& counted) {
    ljpeg_descriptor d;
    const bool read = c_tolvex_core::read_ljpeg_header(at, d, 0);
    counted.ran_out = at.file->counts().missing != 0;
    if (!read)
        return false;
    counted.named = static_cast<uint64_t>(std::max(d.line_count, 0));
    const size_t length = size_t(d.line_width) * size_t(d.components);
    const int64_t jwide = int64_t{d.line_width} * (e.cfa_pattern ? d.components : 1) / e.raw_image_count;
    int64_t row = 0, col = 0;
    for (int jrow = 0; jrow < d.line_count; ++jrow) {
        // Rows only grow within a tile: once they pass the frame nothing more of the tile is stored,
        // and neither is it while the rest of the tile's samples fall right of the frame in this row.
        if (trow + row >= t.frame_rows ||
            (tcol + col >= t.frame_cols && t.row_end - col >= (int64_t{d.line_count} - jrow) * jwide))
            break;
        const uint16_t* line = c_tolvex_core::decode_ljpeg_row(at, jrow, d);
        ++counted.done;
        if (at.file->counts().missing == 0)
            ++counted.held;
        size_t at_sample = 0;
        // The line's sites in runs that end where a tile row (or a frame line) ends.
        for (int64_t i = 0; i < jwide;) {
            const int64_t run = std::min(jwide - i, std::max<int64_t>(t.row_end - col, 1));
            e.copy_dng_samples(trow + row, tcol + col, run, line, at_sample, length, t.identity);
            i += run;
            if ((col += run) >= t.row_end)
                col = 0, ++row;
        }
    }
    counted.ran_out = at.file->counts().missing != 0;
    return true;
}

} // namespace

void c_tolvex_core::decode_dng_lossless() {
    if (raw_image_count == 0)
        return;
    const bool tiled = tile_length < 0x7FFFFFFF;
    // A tile's rows end at its width: a tile wider than the frame (padded, or one tile across) keeps its
    // extra columns to itself. An untiled stream's lines wrap at the frame's width.
    const tile_layout layout{raw_image ? raw_height : height, raw_image ? raw_width : width,
                             tiled ? std::max<int64_t>(tile_width, 1) : std::min<int64_t>(tile_width, raw_width),
                             tone_curve_is_identity()};
    if (tiled && decode_dng_tiles_together(layout.row_end, layout.identity))
        return;
    // A unit a tile until the first tile's header tells its lines.
    const uint64_t tiles =
        tiled ? (uint64_t{raw_width} + std::max(tile_width, 1u) - 1) / std::max(tile_width, 1u) *
                    ((uint64_t{raw_height} + std::max(tile_length, 1u) - 1) / std::max(tile_length, 1u))
              : 1;
    begin_data_units(tiles);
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
        ljpeg_cursor at = own_ljpeg_cursor();
        tile_lines counted;
        const bool stored = decode_tile(*this, at, layout, trow, tcol, counted);
        adopt_ljpeg_cursor(at);
        if (trow == 0 && tcol == 0 && counted.named)
            begin_data_units(tiles * counted.named);
        add_data_units(counted.done, counted.held, counted.ran_out);
        if (!stored)
            break;
        seek_file(save + 4);
        if ((tcol += tile_width) >= raw_width) {
            tcol = 0;
            trow += tile_length;
        }
    }
}

bool c_tolvex_core::decode_dng_tiles_together(int64_t row_end, bool identity) {
    // Several tiles of a grid, with threads to share them: tile_width and tile_length are then at least 1.
    if (!pool || pool->threads() < 2 || tile_width == 0 || tile_length == 0 || raw_height == 0 ||
        (tile_width >= raw_width && tile_length >= raw_height))
        return false;
    const uint64_t across = std::max<uint64_t>(1, (uint64_t{raw_width} + tile_width - 1) / tile_width);
    const uint64_t down = (uint64_t{raw_height} + tile_length - 1) / tile_length;
    const uint64_t tiles = across * down;
    if (tiles < 2 || tiles > (1u << 20))
        return false;
    const tile_layout layout{raw_image ? raw_height : height, raw_image ? raw_width : width, row_end, identity};

    // The offsets are read as the walk one tile after another reads them: the table's entries in turn.
    const int64_t table = tell_file();
    std::vector<uint32_t> offsets(tiles);
    for (uint64_t k = 0; k < tiles; ++k) {
        seek_file(table + static_cast<int64_t>(4 * k));
        offsets[k] = read_u32();
    }
    const uint8_t* bytes = file->data();
    const uint64_t size = file->size();
    const ljpeg_cursor start = own_ljpeg_cursor();
    auto tile_cursor = [&](std::unique_ptr<io::input_stream>& stream, uint64_t k) {
        stream = io::input_stream::over_bytes(bytes, size);
        stream->seek(offsets[k], io::seek_origin::start);
        ljpeg_cursor at = start;
        at.file = stream.get();
        return at;
    };

    // The headers first: the walk stops at the first that does not read, and tiles whose lines run past their
    // own rows would overwrite their neighbours' in the walk's order, which only the walk reproduces. They are
    // read a few per thread at a time, so that a file whose first tile already stops the walk costs no more
    // than the walk would.
    std::vector<uint8_t> fits(tiles);
    std::vector<tile_lines> counted(tiles);
    const uint64_t chunk = 4 * uint64_t{pool->threads()};
    uint64_t readable = 0;
    for (uint64_t from = 0; readable == from && from < tiles; from += chunk) {
        const uint64_t to = std::min(tiles, from + chunk);
        pool->run(to - from, [&](size_t i) {
            const uint64_t k = from + i;
            std::unique_ptr<io::input_stream> stream;
            ljpeg_cursor at = tile_cursor(stream, k);
            ljpeg_descriptor d;
            const bool read = read_ljpeg_header(at, d, 0);
            counted[k].ran_out = stream->counts().missing != 0;
            if (!read)
                return;
            const int64_t jwide = int64_t{d.line_width} * (cfa_pattern ? d.components : 1) / raw_image_count;
            fits[k] = int64_t{d.line_count} * jwide <= int64_t{tile_length} * row_end ? 2 : 1;
        });
        while (readable < to && fits[readable] == 2)
            ++readable;
    }
    if (readable < tiles && fits[readable] == 1) {
        seek_file(table);
        return false;
    }

    // The headers read the same a second time, so every one of these tiles is stored.
    std::vector<ljpeg_cursor> ended(readable);
    pool->run(readable, [&](size_t k) {
        std::unique_ptr<io::input_stream> stream;
        ljpeg_cursor at = tile_cursor(stream, k);
        decode_tile(*this, at, layout, static_cast<int64_t>(k / across * tile_length),
                    static_cast<int64_t>(k % across * tile_width), counted[k]);
        at.file = nullptr;
        ended[k] = at;
    });
    // Every tile's lines are units of the data; as in the walk, those of the tiles it reaches are counted: the
    // decoded ones and the one whose header stops it.
    begin_data_units(tiles * std::max<uint64_t>(counted[0].named, 1));
    for (uint64_t k = 0; k < std::min(tiles, readable + 1); ++k)
        add_data_units(counted[k].done, counted[k].held, counted[k].ran_out);
    // The engine is left as the walk leaves it: the last tile's reader state and every tile's data errors, and
    // the file where the walk stopped.
    for (const ljpeg_cursor& at : ended)
        data_error |= at.data_error;
    if (readable > 0) {
        ljpeg_cursor last = ended[readable - 1];
        last.data_error = data_error;
        adopt_ljpeg_cursor(last);
    }
    seek_file(table + static_cast<int64_t>(4 * readable));
    if (readable < tiles) {
        seek_file(read_u32());
        ljpeg_descriptor d;
        read_ljpeg_header(d, 0);
    }
    return true;
}

} // namespace tolvex
