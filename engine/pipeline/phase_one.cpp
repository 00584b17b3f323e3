// The Phase One back's own sensor calibration, read from its maker block and applied to the stored
// frame while the file is open: linearisation, defect repair, flat fields and a correction table.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/engine.h"
#include "engine/core/float_bits.h"
#include "engine/core/memory.h"
#include "engine/core/numeric_conversions.h"

namespace tolvex {

namespace {

// Neighbour offsets (row, column) of the defect repair, in the order the repairs index them.
constexpr int neighbour[12][2] = {{-1, -1}, {-1, 1}, {1, -1},  {1, 1},  {-2, 0}, {0, -2},
                                  {0, 2},   {2, 0},  {-2, -2}, {-2, 2}, {2, -2}, {2, 2}};

} // namespace

// Scales raw samples by a coarse grid of gains stretched over the frame. The eight header words
// give the first column and row, the covered width and height, and the cell width and height.
// Planes work in pairs: the even one holds the gain at the current row, the odd one its change per
// row, so only two grid rows are ever in play. Values are read at the current file position, which
// the caller must have set.
void c_tolvex_core::apply_phase_one_flat_field(bool float_values, int planes) {
    uint16_t g[8];
    read_u16_array(g, 8);
    // A zero cell width yields no grid columns, so the column loops never run and the later
    // division by g[4] is never reached.
    const int wide = g[4] ? g[2] / g[4] : 0;
    owned_buffer<float[]> grid(static_cast<float*>(guarded_calloc(uint64_t(planes) * wide, sizeof(float))));
    fail_memory(grid.get(), "memory error");
    if (!g[5] || !(g[3] / g[5]))
        return;
    auto gain = [&](int plane, int x) -> float& { return grid[plane * wide + x]; };
    // The file stores one value per pair of planes, since the odd planes are computed here; hence
    // planes / 2.
    const uint64_t grid_row_bytes = uint64_t(wide) * (planes / 2) * (float_values ? 4 : 2);
    for (int y = 0; y < g[3] / g[5]; ++y) {
        // A grid row the file cannot hold would only scale by filler bytes: the field ends there.
        if (static_cast<uint64_t>(tell_file()) + grid_row_bytes > file->size())
            break;
        for (int x = 0; x < wide; ++x)
            for (int p = 0; p < planes; p += 2) {
                // Integer gains are fixed point: 32768 means 1.0, and 65535 just under 2.
                float value = float_values ? float_from_bits(read_u32()) : read_u16() / 32768.0f;
                if (y == 0)
                    gain(p, x) = value;
                else
                    gain(p + 1, x) = (value - gain(p, x)) / g[5];
            }
        // The first grid row only supplies starting gains; a band of photosites needs a grid row
        // on both sides.
        if (y == 0)
            continue;
        const int row_end = g[1] + y * g[5];
        for (int row = row_end - g[5]; row < raw_height && row < row_end; ++row) {
            // Grid columns whose photosites lie right of the frame change nothing.
            for (int x = 1; x < wide && g[0] + (x - 1) * g[4] < raw_width; ++x) {
                float m[4];
                for (int p = 0; p < planes; p += 2) {
                    m[p] = gain(p, x - 1);
                    m[p + 1] = (gain(p, x) - m[p]) / g[4];
                }
                const int col_end = g[0] + x * g[4];
                for (int col = col_end - g[4]; col < raw_width && col < col_end; ++col) {
                    // With four planes, colour 0 uses the first pair and colour 2 the second,
                    // while odd colours stay as they are. With two planes every photosite takes
                    // the first pair.
                    int k = planes == 4 ? cfa_color(row - top_margin, col - left_margin) : 0;
                    if (!(k & 1)) {
                        uint16_t& sample = raw_image[static_cast<size_t>(row) * raw_width + col];
                        sample = clamp_to_u16(sample * m[k]);
                    }
                    // The gain advances for skipped colours too, because it follows the column and
                    // not the number of samples changed.
                    for (int p = 0; p < planes; p += 2)
                        m[p] += m[p + 1];
                }
            }
            // Stepping after each row means that, once a full cell is done, the even planes hold
            // the grid row just read, ready to be the start of the next band.
            for (int x = 0; x < wide; ++x)
                for (int p = 0; p < planes; p += 2)
                    gain(p, x) += gain(p + 1, x);
        }
    }
}

// Walks the tag directory of the maker block and changes raw_image in place. Corrections run as
// their tags appear, each working on the result of the one before; only the 0x412 table waits
// until the walk is over. tone_curve serves as the lookup table and is overwritten by the two
// curve tags.
void c_tolvex_core::correct_phase_one() {
    if (!meta_length || !raw_image)
        return;
    // Reads outside the frame give 0, so repairs at the border need no special case; sample has no
    // such check and must get valid coordinates.
    auto raw = [&](int r, int c) -> int {
        return static_cast<unsigned>(r) < raw_height && static_cast<unsigned>(c) < raw_width
                   ? raw_image[static_cast<size_t>(r) * raw_width + c]
                   : 0;
    };
    auto sample = [&](int r, int c) -> uint16_t& { return raw_image[static_cast<size_t>(r) * raw_width + c]; };
    auto is_green = [&](int r, int c) { return cfa_color(r - top_margin, c - left_margin) == 1; };
    auto map_columns = [&](int from) {
        for (int r = 0; r < raw_height; ++r)
            for (int c = std::max(from, 0); c < raw_width; ++c)
                sample(r, c) = tone_curve[sample(r, c)];
    };

    seek_file(meta_offset);
    // Has to be set before the offsets and counts below are read, as they depend on it. The
    // directory offset sits eight bytes into the block and counts from the block's start.
    byte_order = read_u16();
    seek_file(6, io::seek_origin::current);
    seek_file(uint32_t(meta_offset + read_u32()));
    uint32_t entries = read_u32();
    read_u32();
    int64_t closest = INT32_MAX;
    int64_t table_position = 0;
    // Entries past the end of the file read as unknown tags, so the walk may stop there.
    while (entries-- && static_cast<uint64_t>(tell_file()) < file->size()) {
        uint32_t tag = read_u32();
        uint32_t len = read_u32();
        uint32_t data = read_u32();
        // Reading a payload moves the file position, so the place of the next entry is kept and
        // restored after the switch.
        int64_t next = tell_file();
        seek_file(uint32_t(meta_offset + data));
        switch (tag) {
        case 0x419: {
            read_u32();
            float p[8];
            for (float& v : p)
                v = float_from_bits(read_u32());
            // The added 1 makes the stored coefficient a deviation from identity: with tag_210
            // equal to p[7] and the other terms zero, every value maps to itself.
            p[3] += (phase_one_info.tag_210 - p[7]) * p[6] + 1;
            for (int i = 0; i < 0x10000; ++i)
                tone_curve[i] = clamp_to_u16(p[1] + i * (p[3] + p[5] * i));
            // Only columns from split_column rightwards are mapped; a split at or beyond the frame
            // width changes nothing.
            map_columns(static_cast<int>(std::min<uint32_t>(phase_one_info.split_column, raw_width)));
            break;
        }
        case 0x41A: {
            float p[4];
            for (float& v : p)
                v = float_from_bits(read_u32());
            // The cubic is an offset added to the input: with p[0] = 10, p[1] = 0.5 and the rest
            // 0, 1000 becomes 1000 + 500 + 10 = 1510.
            for (int i = 0; i < 0x10000; ++i)
                tone_curve[i] = clamp_to_u16(i + ((p[3] * i + p[2]) * i + p[1]) * i + p[0]);
            map_columns(0);
            break;
        }
        case 0x400:
            for (uint32_t n = len / 8; n-- && static_cast<uint64_t>(tell_file()) + 8 <= file->size();) {
                int col = read_u16();
                int row = read_u16();
                int type = read_u16();
                read_u16();
                // Tested only after all eight bytes of the record are consumed, so the next record
                // stays aligned.
                if (col >= raw_width)
                    continue;
                // Type 131 repairs a whole column and ignores the row. Its neighbours all come
                // from other columns, so no repaired or defective value of this column feeds
                // another.
                if (type == 131) {
                    for (int r = 0; r < raw_height; ++r) {
                        if (is_green(r, col)) {
                            int v[4], sum = 0, dev[4], worst = 0;
                            for (int d = 0; d < 4; ++d)
                                sum += v[d] = raw(r + neighbour[d][0], col + neighbour[d][1]);
                            for (int d = 0; d < 4; ++d) {
                                // Compares each neighbour with the mean, scaled by four to stay in
                                // integers. For 100, 102, 98 and 300 the sum is 600 and the
                                // deviations 200, 192, 208 and 600, so 300 is dropped and the
                                // result is 100.
                                dev[d] = std::abs(4 * v[d] - sum);
                                if (dev[d] > dev[worst])
                                    worst = d;
                            }
                            sample(r, col) = static_cast<uint16_t>((sum - v[worst]) / 3.0 + 0.5);
                        } else {
                            int corners = 0;
                            for (int d = 8; d < 12; ++d)
                                corners += raw(r + neighbour[d][0], col + neighbour[d][1]);
                            // The weights add up to one: 4 × 0.0732233 + 2 × 0.3535534 = 1, so
                            // flat areas keep their level.
                            sample(r, col) = static_cast<uint16_t>(0.5 + 0.0732233 * corners +
                                                                   0.3535534 * (raw(r, col - 2) + raw(r, col + 2)));
                        }
                    }
                } else if (type == 129 && row < raw_height) {
                    // A single photosite averages eight neighbours: green takes the diagonals and
                    // the straight ones two steps away, other colours only offsets of two. Adding
                    // 4 before the shift rounds to nearest.
                    int first = is_green(row, col) ? 0 : 4, sum = 0;
                    for (int d = first; d < first + 8; ++d)
                        sum += raw(row + neighbour[d][0], col + neighbour[d][1]);
                    sample(row, col) = static_cast<uint16_t>((sum + 4) >> 3);
                }
            }
            break;
        case 0x401:
            apply_phase_one_flat_field(true, 2);
            break;
        case 0x40B:
            apply_phase_one_flat_field(false, 4);
            break;
        case 0x410:
        case 0x416:
            apply_phase_one_flat_field(false, 2);
            break;
        case 0x412: {
            seek_file(36, io::seek_origin::current);
            int64_t distance = std::llabs(int64_t{read_u16()} - int64_t{phase_one_info.tag_21a});
            // Keeps the table whose key lies nearest to tag_21a, the first one on a tie. The 38
            // bytes are the 36 skipped plus the key, which leads back to the start of the payload.
            if (distance < closest) {
                closest = distance;
                table_position = tell_file() - 38;
            }
            break;
        }
        default:
            break;
        }
        seek_file(next);
    }
    if (table_position)
        apply_phase_one_correction_table(table_position);
}

// Adds a correction that grows linearly with the row. Its slope is interpolated twice: by sample
// value between knots, and by column between two neighbouring knot rows.
void c_tolvex_core::apply_phase_one_correction_table(int64_t position) {
    seek_file(position);
    uint32_t h[9];
    // Fifteen-bit counts keep the products and the size check below far from overflowing 64 bits.
    for (uint32_t& v : h)
        v = read_u32() & 0x7FFF;
    const uint64_t first = uint64_t{h[1]} * h[3], second = uint64_t{h[2]} * h[4], knots = first + second;
    // Tables the file cannot hold are not calibration data.
    if (static_cast<uint64_t>(tell_file()) + 2 + knots * 6 > file->size())
        return;
    owned_buffer<float[]> y(static_cast<float*>(guarded_calloc(knots, sizeof(float))));
    owned_buffer<uint16_t[]> x(static_cast<uint16_t*>(guarded_calloc(knots, sizeof(uint16_t))));
    fail_memory(y.get(), "memory error");
    fail_memory(x.get(), "memory error");
    read_u16();
    for (uint64_t i = 0; i < knots; ++i)
        y[i] = float_from_bits(read_u32());
    for (uint64_t i = 0; i < knots; ++i)
        x[i] = read_u16();
    const uint64_t per_row = h[1];
    for (int r = 0; r < raw_height; ++r)
        for (int c = 0; c < raw_width; ++c) {
            uint16_t& sample = raw_image[static_cast<size_t>(r) * raw_width + c];
            // Maps the column onto the knot rows of the first table; the whole part picks a row
            // and the fraction blends it with the next.
            float cf = static_cast<float>(c) * h[3] / raw_width;
            int ci = static_cast<int>(cf);
            cf -= ci;
            float num = sample * 0.5f;
            float m[2];
            for (int i = ci; i < ci + 2; ++i) {
                // Knot rows run on into the second table; one that runs past its end keeps the knots
                // that exist, and a row with none left corrects nothing.
                const uint64_t start = per_row * i;
                const uint64_t count = start < knots ? std::min(per_row, knots - start) : 0;
                if (!count) {
                    m[i - ci] = 0;
                    continue;
                }
                uint64_t j = 0;
                while (j < count && !(x[start + j] > num))
                    ++j;
                uint64_t k = j < count ? j : count - 1;
                // frac is the weight of the lower knot. For knots at 100 and 200 with values 1 and
                // 3, num = 125 gives 0.75 and a slope of 1.5. Below the first or above the last
                // knot it is 0, which holds the end value and avoids reading a knot before the
                // row.
                float frac = (j == 0 || j == count) ? 0 : (x[start + k] - num) / (x[start + k] - x[start + k - 1]);
                m[i - ci] = (frac ? y[start + k - 1] * frac : 0) + y[start + k] * (1 - frac);
            }
            // Knots work on half the sample value, hence the doubling. A sample of 250 with slope
            // 1.5 in row 10 becomes (15 + 125) × 2 = 280; row 0 is unchanged.
            sample = clamp_to_u16(((m[0] * (1 - cf) + m[1] * cf) * r + num) * 2);
        }
}

} // namespace tolvex
