// Black subtraction and white balance of the working image, once per open: the multipliers come from
// the camera's white reference, its as-shot values or the image itself, and the least one maps white to 65535.
#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/thread_pool.h"

namespace tolvex {

namespace {

// Blocks with a sample this close to saturation are left out: clipped channels would skew the grey.
constexpr uint32_t near_saturation_margin = 25;

// A float product clamped before it becomes an integer, so overflow and NaN give the clamp, not garbage.
// Written as two selects so that the per-pixel loop vectorises.
uint16_t clamp_to_sample(float product) {
    product = product > 0.0f ? product : 0.0f;
    product = product < 65535.0f ? product : 65535.0f;
    return static_cast<uint16_t>(static_cast<int32_t>(product));
}

} // namespace

void c_tolvex_core::apply_white_balance() {
    const int s = half_size_shift;
    const working_pixel* pixels = image.get();

    if (camera_multipliers[0] == -1) {
        double sum_total[4] = {}, count_total[4] = {};
        const uint32_t limit = white_level - near_saturation_margin;
        for (int block_row = 0; block_row < height; block_row += 8)
            for (int block_col = 0; block_col < width; block_col += 8) {
                uint32_t sum[4] = {}, count[4] = {};
                bool discarded = false;
                auto add = [&](uint16_t v, int k) {
                    if (v > limit) {
                        discarded = true;
                        return;
                    }
                    const int32_t d = static_cast<int32_t>(v - channel_black[k]);
                    sum[k] += static_cast<uint32_t>(std::max(d, 0));
                    count[k] += 1;
                };
                const int row_end = std::min(block_row + 8, int(height));
                const int col_end = std::min(block_col + 8, int(width));
                for (int y = block_row; y < row_end && !discarded; ++y)
                    for (int x = block_col; x < col_end && !discarded; ++x) {
                        const working_pixel& p = pixels[size_t(y >> s) * image_width + (x >> s)];
                        if (cfa_pattern) {
                            const int k = cfa_color(y, x);
                            add(p[k], k);
                        } else {
                            for (int k = 0; k < 4 && !discarded; ++k)
                                add(p[k], k);
                        }
                    }
                if (discarded)
                    continue;
                for (int k = 0; k < 4; ++k) {
                    sum_total[k] += sum[k];
                    count_total[k] += count[k];
                }
            }
        for (int k = 0; k < 4; ++k)
            if (sum_total[k] != 0)
                scale_multipliers[k] = static_cast<float>(count_total[k] / sum_total[k]);
    } else {
        uint32_t sum[4] = {}, count[4] = {};
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                const int k = cfa_cell_color(r, c);
                const int32_t d = static_cast<int32_t>(white_block[r][c] - channel_black[k]);
                if (d > 0)
                    sum[k] += static_cast<uint32_t>(d);
                count[k] += 1;
            }
        if (sum[0] && sum[1] && sum[2] && sum[3]) {
            for (int k = 0; k < 4; ++k)
                scale_multipliers[k] = static_cast<float>(double(count[k]) / sum[k]);
        } else if (camera_multipliers[0] != 0 && camera_multipliers[2] != 0) {
            std::copy(camera_multipliers, camera_multipliers + 4, scale_multipliers);
        }
    }

    if (scale_multipliers[3] == 0)
        scale_multipliers[3] = colors < 4 ? scale_multipliers[1] : 1.0f;
    white_level -= black_level;
    normalize_multipliers(scale_multipliers, 4);

    float factor[4];
    for (int k = 0; k < 4; ++k)
        factor[k] = static_cast<float>(scale_multipliers[k] * 65535.0 / white_level);

    const uint32_t black[4] = {channel_black[0], channel_black[1], channel_black[2], channel_black[3]};
    const size_t row_pixels = image_width;
    for_row_bands(pool, image_height, 16, [&](int64_t first, int64_t last) {
        uint16_t* values = image.get()[static_cast<size_t>(first) * row_pixels];
        const size_t count = static_cast<size_t>(last - first) * row_pixels;
        for (size_t i = 0; i < count; ++i, values += 4)
            for (int k = 0; k < 4; ++k) {
                // Dead or never-filled channels stay visibly empty.
                const int32_t d = static_cast<int32_t>(values[k] - black[k]);
                const uint16_t scaled = clamp_to_sample(static_cast<float>(d) * factor[k]);
                values[k] = values[k] ? scaled : 0;
            }
    });
}

} // namespace tolvex
