// The preview's optional clean-up stages before colour conversion: a median on the colour differences
// against speckles, and two ways of giving clipped highlights a believable colour instead of a false hue.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/core/numeric_conversions.h"

namespace tolvex {

namespace {

// Compare-exchange pairs that leave the median of nine values in m[4] with nineteen steps.
constexpr uint8_t median_network[19][2] = {{1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7}, {1, 2},
                                           {4, 5}, {7, 8}, {0, 3}, {5, 8}, {4, 7}, {3, 6}, {1, 4},
                                           {2, 5}, {4, 7}, {4, 2}, {6, 4}, {4, 2}};

// Brightness in row 0, colour spread in the others; the inverse is scaled by the channel count.
constexpr float blend_forward_3[3][3] = {{1, 1, 1}, {1.7320508f, -1.7320508f, 0}, {-1, -1, 2}};
constexpr float blend_inverse_3[3][3] = {{1, 0.8660254f, -0.5f}, {1, -0.8660254f, -0.5f}, {1, 0, 1}};
constexpr float blend_hadamard_4[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};

// (row step, column step); odd directions are the edge neighbours and weigh twice as much.
constexpr int8_t rebuild_directions[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};

struct ratio_map {
    float* entries;
    size_t rows, columns;
};

// Fills an empty entry from its positive neighbours when their weight exceeds 3. The value is stored
// negative so that it does not count as a neighbour before the sweep ends.
bool fill_from_neighbours(const ratio_map& map, size_t row, size_t column, float grow) {
    float sum = 0;
    int weight = 0;
    for (int d = 0; d < 8; ++d) {
        const size_t y = row + rebuild_directions[d][0], x = column + rebuild_directions[d][1];
        if (y >= map.rows || x >= map.columns)
            continue;
        const float neighbour = map.entries[y * map.columns + x];
        if (neighbour > 0) {
            sum += (1 + (d & 1)) * neighbour;
            weight += 1 + (d & 1);
        }
    }
    if (weight <= 3)
        return false;
    map.entries[row * map.columns + column] = -(sum + grow) / (weight + grow);
    return true;
}

// At most `sweeps` sweeps, ending early after one that fills nothing. A sweep depends only on the map the
// previous one left, so after the first full sweep only the empty neighbours of newly filled entries are
// visited; filled and next hold entry indices, each with room for the whole map.
void spread_ratios(const ratio_map& map, int64_t sweeps, float grow, uint32_t* filled, uint32_t* next) {
    if (sweeps <= 0)
        return;
    size_t count = 0;
    for (size_t row = 0; row < map.rows; ++row)
        for (size_t column = 0; column < map.columns; ++column)
            if (map.entries[row * map.columns + column] == 0 && fill_from_neighbours(map, row, column, grow))
                filled[count++] = static_cast<uint32_t>(row * map.columns + column);
    for (int64_t sweep = 1;; ++sweep) {
        for (size_t i = 0; i < count; ++i)
            map.entries[filled[i]] = -map.entries[filled[i]];
        if (count == 0 || sweep == sweeps)
            return;
        size_t next_count = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t row = filled[i] / map.columns, column = filled[i] % map.columns;
            for (const auto& direction : rebuild_directions) {
                const size_t y = row + direction[0], x = column + direction[1];
                if (y < map.rows && x < map.columns && map.entries[y * map.columns + x] == 0 &&
                    fill_from_neighbours(map, y, x, grow))
                    next[next_count++] = static_cast<uint32_t>(y * map.columns + x);
            }
        }
        std::swap(filled, next);
        count = next_count;
    }
}

} // namespace

void c_tolvex_core::apply_median_filter() {
    const size_t w = width;
    const size_t pixels = w * height;
    working_pixel* pix = image.get();
    for (int pass = 1; pass <= median_passes; ++pass) {
        for (int c = 0; c <= 2; c += 2) {
            for (size_t p = 0; p < pixels; ++p)
                pix[p][3] = pix[p][c];
            // Neighbours come from the copy in channel 3, so a replaced pixel never feeds the next one.
            for (size_t row = 1; row + 1 < height; ++row)
                for (size_t col = 1; col + 1 < w; ++col) {
                    int m[9];
                    // Unrolled whole, the network keeps the nine values in registers.
#pragma GCC unroll 3
                    for (int r = 0; r < 3; ++r)
#pragma GCC unroll 3
                        for (int q = 0; q < 3; ++q) {
                            const uint16_t* n = pix[(row + r - 1) * w + col + q - 1];
                            m[r * 3 + q] = n[3] - n[1];
                        }
#pragma GCC unroll 19
                    for (const auto& pair : median_network) {
                        // Branch-free: on noisy images a compare-and-branch is a coin toss.
                        const int a = m[pair[0]], b = m[pair[1]];
                        const int smaller_by = (b - a) & ((b - a) >> 31);
                        m[pair[0]] = a + smaller_by;
                        m[pair[1]] = b - smaller_by;
                    }
                    uint16_t* centre = pix[row * w + col];
                    centre[c] = static_cast<uint16_t>(std::clamp(m[4] + centre[1], 0, 65535));
                }
        }
    }
}

void c_tolvex_core::blend_highlights() {
    if (colors != 3 && colors != 4)
        return;
    const int n = colors;
    const float* forward = n == 3 ? &blend_forward_3[0][0] : &blend_hadamard_4[0][0];
    const float* inverse = n == 3 ? &blend_inverse_3[0][0] : &blend_hadamard_4[0][0];
    int32_t clip = INT32_MAX;
    for (int c = 0; c < n; ++c)
        clip = std::min(clip, truncate_to_i32(65535 * scale_multipliers[c]));
    const size_t pixels = static_cast<size_t>(height) * width;
    // Until some pixel gives a ratio, take none of the colour spread: clipped values carry no colour.
    float ratio = 0;
    for (size_t p = 0; p < pixels; ++p) {
        uint16_t* v = image[p];
        bool clipped = false;
        for (int c = 0; c < n; ++c)
            clipped |= v[c] > clip;
        if (!clipped)
            continue;
        float cam[2][4], lab[2][4], chroma[2];
        for (int c = 0; c < n; ++c) {
            cam[0][c] = v[c];
            cam[1][c] = static_cast<float>(std::min<int32_t>(v[c], clip));
        }
        for (int i = 0; i < 2; ++i) {
            for (int c = 0; c < n; ++c) {
                float sum = 0;
                for (int j = 0; j < n; ++j)
                    sum += forward[c * n + j] * cam[i][j];
                lab[i][c] = sum;
            }
            chroma[i] = 0;
            for (int c = 1; c < n; ++c)
                chroma[i] += lab[i][c] * lab[i][c];
        }
        if (chroma[0] != 0) {
            const float q = chroma[1] / chroma[0];
            if (q > 0)
                ratio = std::sqrt(q);
        }
        for (int c = 1; c < n; ++c)
            lab[0][c] *= ratio;
        for (int c = 0; c < n; ++c) {
            float sum = 0;
            for (int j = 0; j < n; ++j)
                sum += inverse[c * n + j] * lab[0][j];
            v[c] = truncate_to_u16_bits(sum / n);
        }
    }
}

void c_tolvex_core::rebuild_highlights() {
    const int block = 4 >> half_size_shift;
    const int n = std::clamp(colors, 0, 4);
    const float grow = static_cast<float>(std::pow(2.0, 4 - highlight_mode));
    int32_t limit[4] = {};
    int kc = 0;
    for (int c = 0; c < n; ++c) {
        limit[c] = truncate_to_i32(32000 * scale_multipliers[c]);
        if (scale_multipliers[kc] < scale_multipliers[c])
            kc = c;
    }
    const size_t map_rows = height / block, map_columns = width / block;
    if (map_rows == 0 || map_columns == 0)
        return;
    const size_t entries = map_rows * map_columns;
    // The map and the two index lists of the spreading in one block.
    owned_buffer<float[]> block_memory(
        static_cast<float*>(guarded_malloc(entries, sizeof(float) + 2 * sizeof(uint32_t))));
    fail_memory(block_memory.get(), "memory error");
    const ratio_map map{block_memory.get(), map_rows, map_columns};
    uint32_t* const lists = reinterpret_cast<uint32_t*>(map.entries + entries);
    const int64_t spread_sweeps = truncate_to_i32(32 / grow);
    const size_t w = width;
    for (int c = 0; c < n; ++c) {
        if (c == kc)
            continue;
        // Learn the channel's ratio to the reference where the whole block is bright but unclipped.
        std::memset(map.entries, 0, entries * sizeof(float));
        for (size_t mrow = 0; mrow < map_rows; ++mrow)
            for (size_t mcol = 0; mcol < map_columns; ++mcol) {
                int count = 0;
                int32_t sum[2] = {0, 0};
                for (int i = 0; i < block; ++i)
                    for (int j = 0; j < block; ++j) {
                        const uint16_t* v = image[(mrow * block + i) * w + mcol * block + j];
                        if (limit[c] != 0 && v[c] / limit[c] == 1 && v[kc] > 24000) {
                            ++count;
                            sum[0] += v[c];
                            sum[1] += v[kc];
                        }
                    }
                if (count == block * block && sum[1] != 0)
                    map.entries[mrow * map_columns + mcol] = static_cast<float>(sum[0]) / static_cast<float>(sum[1]);
            }
        spread_ratios(map, spread_sweeps, grow, lists, lists + entries);
        for (size_t i = 0; i < entries; ++i)
            if (map.entries[i] == 0)
                map.entries[i] = 1;
        // Raise clipped values to the ratio times the reference channel.
        for (size_t mrow = 0; mrow < map_rows; ++mrow)
            for (size_t mcol = 0; mcol < map_columns; ++mcol) {
                const float entry = map.entries[mrow * map_columns + mcol];
                for (int i = 0; i < block; ++i)
                    for (int j = 0; j < block; ++j) {
                        uint16_t* v = image[(mrow * block + i) * w + mcol * block + j];
                        if (limit[c] == 0 || v[c] / limit[c] <= 1)
                            continue;
                        const int32_t raised = truncate_to_i32(entry * v[kc]);
                        if (v[c] < raised)
                            v[c] = static_cast<uint16_t>(std::min(raised, 65535));
                    }
            }
    }
}

} // namespace tolvex
