// The preview's optional clean-up stages before colour conversion: a median on the colour differences
// against speckles, and two ways of giving clipped highlights a believable colour instead of a false hue.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/pipeline/truncation.h"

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
                    int k = 0;
                    for (size_t r = row - 1; r <= row + 1; ++r)
                        for (size_t q = col - 1; q <= col + 1; ++q) {
                            const uint16_t* n = pix[r * w + q];
                            m[k++] = n[3] - n[1];
                        }
                    for (const auto& pair : median_network)
                        if (m[pair[0]] > m[pair[1]])
                            std::swap(m[pair[0]], m[pair[1]]);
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
    owned_buffer<float[]> map(static_cast<float*>(guarded_malloc(map_rows * map_columns, sizeof(float))));
    fail_memory(map.get(), "memory error");
    const int64_t spread_passes = truncate_to_i32(32 / grow);
    const size_t w = width;
    for (int c = 0; c < n; ++c) {
        if (c == kc)
            continue;
        // Learn the channel's ratio to the reference where the whole block is bright but unclipped.
        std::memset(map.get(), 0, map_rows * map_columns * sizeof(float));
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
                    map[mrow * map_columns + mcol] = static_cast<float>(sum[0]) / static_cast<float>(sum[1]);
            }
        // Spread learned ratios outwards; entries made in a sweep stay negative until it ends.
        for (int64_t pass = 0; pass < spread_passes; ++pass) {
            for (size_t mrow = 0; mrow < map_rows; ++mrow)
                for (size_t mcol = 0; mcol < map_columns; ++mcol) {
                    float& entry = map[mrow * map_columns + mcol];
                    if (entry != 0)
                        continue;
                    float sum = 0;
                    int weight = 0;
                    for (int d = 0; d < 8; ++d) {
                        const size_t y = mrow + rebuild_directions[d][0];
                        const size_t x = mcol + rebuild_directions[d][1];
                        if (y >= map_rows || x >= map_columns)
                            continue;
                        const float neighbour = map[y * map_columns + x];
                        if (neighbour > 0) {
                            sum += (1 + (d & 1)) * neighbour;
                            weight += 1 + (d & 1);
                        }
                    }
                    if (weight > 3)
                        entry = -(sum + grow) / (weight + grow);
                }
            bool changed = false;
            for (size_t i = 0; i < map_rows * map_columns; ++i)
                if (map[i] < 0) {
                    map[i] = -map[i];
                    changed = true;
                }
            if (!changed)
                break;
        }
        for (size_t i = 0; i < map_rows * map_columns; ++i)
            if (map[i] == 0)
                map[i] = 1;
        // Raise clipped values to the ratio times the reference channel.
        for (size_t mrow = 0; mrow < map_rows; ++mrow)
            for (size_t mcol = 0; mcol < map_columns; ++mcol) {
                const float entry = map[mrow * map_columns + mcol];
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
