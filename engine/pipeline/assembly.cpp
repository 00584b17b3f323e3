// From the decoder's stored frame to the working image: the visible samples gathered one pixel per
// 2x2 block, the black of the masked sensor strips measured, dead photosites filled, blacks folded.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/core/thread_pool.h"

namespace tolvex {

namespace {

// Totals over the masked samples, kept per filter colour, except zeros, which counts zero samples
// of all four colours together.
struct masked_sums {
    uint32_t sum[4] = {};
    uint32_t count[4] = {};
    uint32_t zeros = 0;
};

// Tells whether the strips left and right of the visible area serve as masked areas when none was
// given. The eight-bit decoder is left out for models starting with "DC2", and the packed one
// needs flag 0x20.
bool uses_default_masked_strips(const c_tolvex_core& e) {
    switch (e.raw_decoder) {
    case decoder_id::decode_canon_600:
    case decoder_id::decode_sony_srf:
    case decoder_id::decode_kodak_262:
        return true;
    case decoder_id::decode_eight_bit:
        return std::strncmp(e.model, "DC2", 3) != 0;
    case decoder_id::decode_packed:
        return (e.decoder_flags & 0x20) != 0;
    default:
        return false;
    }
}

} // namespace

bool c_tolvex_core::assembles_in_place(bool in_bands) const {
    if (half_size_shift != 1 || fuji_diagonal_width != 0 || !raw_image || image_width == 0 || image_height == 0)
        return false;
    // Every working row assembly stores must lie inside the image, and so inside the block.
    if ((int64_t{height} + 1) >> 1 != image_height || (int64_t{width} + 1) >> 1 != image_width)
        return false;
    const int64_t rows = image_height, row_bytes = int64_t{image_width} * int64_t{sizeof(working_pixel)};
    if (static_cast<uint64_t>(rows * row_bytes) > frame_samples() * sizeof(uint16_t))
        return false;
    // Byte offsets of working row y, and of the first and past the last visible sample of its two frame rows.
    // Each is linear in y, so what holds for the first and the last row holds for every one.
    auto working = [&](int64_t y) { return y * row_bytes; };
    auto first_sample = [&](int64_t y) { return 2 * ((2 * y + top_margin) * int64_t{raw_width} + left_margin); };
    auto past_samples = [&](int64_t y) {
        return 2 * ((2 * y + 1 + top_margin) * int64_t{raw_width} + left_margin + width);
    };
    if (!in_bands) {
        // Rows in order: the rows stored before row y end before its samples start.
        if (rows > 1 && (working(1) > first_sample(1) || working(rows - 1) > first_sample(rows - 1)))
            return false;
        return !pool || pool->threads() <= 1 || assembles_in_place(true);
    }
    // Rows in any order: each row's samples lie inside the bytes that row is stored over.
    for (int64_t y : {int64_t{0}, rows - 1})
        if (first_sample(y) < working(y) || past_samples(y) > working(y + 1))
            return false;
    return true;
}

void c_tolvex_core::assemble_working_image() {
    const uint16_t* raw = raw_image.get();
    working_pixel* pixels = image.get();
    const int s = half_size_shift;
    // Geometry comes from the file, so reads are kept inside the frame the processor allocated.
    const size_t raw_samples = frame_samples();

    // The masked strips are measured first: the frame's rows are handed back as assembly passes them.
    if (masked_areas[0][3] == 0) {
        bool strips = uses_default_masked_strips(*this);
        if (raw_decoder == decoder_id::decode_canon_crw || raw_decoder == decoder_id::decode_lossless_jpeg) {
            // Two columns clear of each border: their photosites see stray light.
            masked_areas[0][1] = masked_areas[1][1] = 2;
            masked_areas[0][3] = -2;
            strips = true;
        }
        if (strips) {
            masked_areas[0][0] = masked_areas[1][0] = top_margin;
            masked_areas[0][2] = masked_areas[1][2] = top_margin + height;
            masked_areas[0][3] += left_margin;
            masked_areas[1][1] += width + left_margin;
            masked_areas[1][3] += raw_width;
        }
        if (raw_decoder == decoder_id::decode_nokia_10bit) {
            masked_areas[0][2] = top_margin;
            masked_areas[0][3] = width;
        }
    }

    masked_sums measured;
    for (const auto& area : masked_areas) {
        const int top = std::max(area[0], 0), bottom = std::min<int>(area[2], raw_height);
        const int left = std::max(area[1], 0), right = std::min<int>(area[3], raw_width);
        for (int sr = top; sr < bottom; ++sr)
            for (int sc = left; sc < right; ++sc) {
                const uint16_t v = raw[size_t(sr) * raw_width + sc];
                const int k = cfa_cell_color(sr - top_margin, sc - left_margin);
                measured.sum[k] += v;
                measured.count[k] += 1;
                measured.zeros += v == 0;
            }
    }

    if (fuji_diagonal_width == 0) {
        // Outside the two tables the colours repeat every two columns, so each row needs two lookups.
        const bool repeating_cells = cfa_pattern != 1 && cfa_pattern != 2;
        // Frame row r's visible samples into the working row they belong to; false past the frame's end.
        auto gather_row = [&](int r, working_pixel* target) {
            const size_t base = (size_t(r) + top_margin) * raw_width + left_margin;
            if (base >= raw_samples)
                return false;
            const int columns = static_cast<int>(std::min<size_t>(width, raw_samples - base));
            const uint16_t* source = raw + base;
            if (repeating_cells && s == 1) {
                // Each working pixel takes one even and one odd column of this row.
                const int even = cfa_cell_color(r, 0), odd = cfa_cell_color(r, 1);
                int c = 0;
                for (; c + 1 < columns; c += 2) {
                    target[c >> 1][even] = source[c];
                    target[c >> 1][odd] = source[c + 1];
                }
                if (c < columns)
                    target[c >> 1][even] = source[c];
            } else if (repeating_cells) {
                const int even = cfa_cell_color(r, 0), odd = cfa_cell_color(r, 1);
                for (int c = 0; c < columns; ++c)
                    target[c][c & 1 ? odd : even] = source[c];
            } else {
                for (int c = 0; c < columns; ++c)
                    target[c >> s][cfa_color(r, c)] = source[c];
            }
            return true;
        };
        // Bands of working rows: the frame rows of one working row stay together and in order. Row starts
        // only grow, so a row that starts past the frame has only such rows after it.
        const int64_t frame_rows = height;
        const int64_t working_rows = (frame_rows + s) >> s;
        if (!pixels) {
            // Over the frame: each working row is gathered aside, from frame rows that nothing has written over
            // yet, and then stored whole, zeros included, where the frame's earlier rows were.
            pixels = reinterpret_cast<working_pixel*>(raw_image.get());
            auto assemble_rows = [&](int64_t first, int64_t last) {
                std::unique_ptr<working_pixel[]> row(new working_pixel[image_width]);
                for (int64_t y = first; y < last; ++y) {
                    std::memset(row.get(), 0, size_t{image_width} * sizeof(working_pixel));
                    for (int64_t r = y << s; r < std::min((y + 1) << s, frame_rows); ++r)
                        if (!gather_row(static_cast<int>(r), row.get()))
                            break;
                    std::memcpy(pixels + size_t(y) * image_width, row.get(),
                                size_t{image_width} * sizeof(working_pixel));
                }
            };
            // In bands when every working row's samples lie where that row goes; in order otherwise.
            for_row_bands(assembles_in_place(true) ? pool : nullptr, working_rows, 8, assemble_rows);
            image.reset(reinterpret_cast<working_pixel*>(raw_image.release()));
        } else {
            auto assemble_rows = [&](int64_t first, int64_t last) {
                for (int r = static_cast<int>(first << s); r < std::min(last << s, frame_rows); ++r)
                    if (!gather_row(r, pixels + size_t(r >> s) * image_width))
                        return;
            };
            // In eight steps, each in bands on the pool; after each, the frame rows behind it, which nothing reads
            // again, go back to the system, so that the frame and the working image are never both whole.
            constexpr int64_t steps = 8;
            for (int64_t step = 0; step < steps; ++step) {
                const int64_t first = working_rows * step / steps, last = working_rows * (step + 1) / steps;
                for_row_bands(pool, last - first, 8,
                              [&](int64_t from, int64_t to) { assemble_rows(first + from, first + to); });
                const size_t passed = (size_t(std::min(last << s, frame_rows)) + top_margin) * raw_width;
                if (step + 1 < steps)
                    release_pages(raw_image.get(), std::min(passed, raw_samples) * sizeof(uint16_t));
            }
        }
    } else {
        const int diagonal = fuji_diagonal_width;
        const int rows = raw_height - 2 * top_margin;
        const int stored_columns = fuji_layout ? diagonal : 2 * diagonal;
        for (int row = 0; row < rows; ++row) {
            const size_t base = (size_t(row) + top_margin) * raw_width + left_margin;
            if (base >= raw_samples)
                break;
            const int columns = static_cast<int>(std::min<size_t>(stored_columns, raw_samples - base));
            for (int col = 0; col < columns; ++col) {
                int r, c;
                if (fuji_layout) {
                    r = diagonal - 1 - col + (row >> 1);
                    c = col + ((row + 1) >> 1);
                } else {
                    r = diagonal - 1 + row - (col >> 1);
                    c = row + ((col + 1) >> 1);
                }
                if (unsigned(r) < height && unsigned(c) < width)
                    pixels[size_t(r >> s) * image_width + (c >> s)][cfa_cell_color(r, c)] = raw[base + col];
            }
        }
    }

    if (raw_decoder == decoder_id::decode_canon_600 && width < raw_width) {
        const uint32_t total_sum = measured.sum[0] + measured.sum[1] + measured.sum[2] + measured.sum[3];
        const uint32_t total_count = measured.count[0] + measured.count[1] + measured.count[2] + measured.count[3];
        // Without a masked sample there is nothing to measure, and identification's level stands.
        if (total_count != 0)
            black_level = total_sum / total_count - 4;
        finish_canon_600();
        return;
    }

    if (measured.zeros < measured.count[0] && measured.count[1] && measured.count[2] && measured.count[3])
        for (int k = 0; k < 4; ++k)
            channel_black[k] = measured.sum[k] / measured.count[k];
}

// Replaces a zero sample by the mean of the non-zero samples of the same colour in the 5 x 5
// square around it. It works in place, so a filled value counts as a neighbour for samples visited
// later.
void c_tolvex_core::remove_zero_pixels() {
    const int s = half_size_shift;
    working_pixel* pixels = image.get();
    for (unsigned row = 0; row < height; ++row)
        for (unsigned col = 0; col < width; ++col) {
            const int k = cfa_cell_color(int(row), int(col));
            uint16_t& value = pixels[size_t(row >> s) * image_width + (col >> s)][k];
            // Samples of the first two rows and columns have no full neighbourhood and stay as they are.
            if (value != 0 || row < 2 || col < 2)
                continue;
            uint32_t sum = 0, count = 0;
            for (unsigned r = row - 2; r <= row + 2; ++r)
                for (unsigned c = col - 2; c <= col + 2; ++c) {
                    // Only the lower and right borders need checking, since row and col are at
                    // least 2 here.
                    if (r >= height || c >= width || cfa_cell_color(int(r), int(c)) != k)
                        continue;
                    const uint16_t neighbour = pixels[size_t(r >> s) * image_width + (c >> s)][k];
                    if (neighbour) {
                        sum += neighbour;
                        count += 1;
                    }
                }
            // Neighbours 100, 102, 0 and 104 give 306 / 3 = 102. If every neighbour is zero too,
            // the sample stays zero.
            if (count)
                value = static_cast<uint16_t>(sum / count);
        }
}

// Moves the part common to all channels into black_level, then makes each channel's entry a
// complete level. From {130, 128, 129, 128} and black_level 10, the smallest is 128, the
// remainders are {2, 0, 1, 0}, black_level becomes 138 and the entries end as {140, 138, 139,
// 138}. A second call would count the common part twice, giving a black_level of 276, so run it
// once, after the channel levels are measured.
void c_tolvex_core::fold_channel_black() {
    uint32_t smallest = channel_black[3];
    for (int k = 0; k < 3; ++k)
        smallest = std::min(smallest, channel_black[k]);
    for (uint32_t& black : channel_black)
        black -= smallest;
    black_level += smallest;
    for (uint32_t& black : channel_black)
        black += black_level;
}

} // namespace tolvex
