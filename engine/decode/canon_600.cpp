// The PowerShot 600: its interlaced rows of packed 10-bit samples, and the colour correction that
// assembly hands its working image to (per-site gains, preset and grey-area balance, matrix choice).
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/decode/canon_tables.h"

namespace tolvex {
namespace {

constexpr int row_bytes = 1120;
constexpr int row_samples = 896;
// The preset the camera's colour temperature table is read at before any grey area is measured.
constexpr int default_temperature = 1311;

int visible_colour(const c_tolvex_core& e, int row, int col) {
    return static_cast<int>(e.cfa_pattern >> (((row << 1 & 14) | (col & 1)) << 1) & 3);
}

// The working-image channel of visible position (row, col), coloured by the pattern's 2-bit cells.
uint16_t& visible_sample(c_tolvex_core& e, int row, int col) {
    size_t pixel = static_cast<size_t>(row >> e.half_size_shift) * e.image_width + (col >> e.half_size_shift);
    return e.image[pixel][visible_colour(e, row, col)];
}

// The x86-64 truncating conversion, including its answer (INT_MIN) for values no int can hold,
// so that an absurd exposure value from a file picks a margin instead of being undefined.
int truncate_to_int(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

void c_tolvex_core::decode_canon_600() {
    if (!raw_image) // a header that made the processor allocate the full-colour image instead
        return;
    // A short read leaves the tail of the previous row in place, as the C runtime's read would.
    uint8_t data[row_bytes] = {};
    uint16_t samples[row_samples];
    size_t stored = raw_width < row_samples ? raw_width : row_samples;
    int row = 0;
    for (int file_row = 0; file_row < height; ++file_row) {
        if (read_bytes(data, 1, row_bytes) < row_bytes)
            signal_data_error();
        for (int group = 0; group < row_samples / 8; ++group) {
            const uint8_t* d = data + group * 10;
            uint16_t* s = samples + group * 8;
            s[0] = static_cast<uint16_t>(d[0] << 2 | d[1] >> 6);
            s[1] = static_cast<uint16_t>(d[2] << 2 | (d[1] >> 4 & 3));
            s[2] = static_cast<uint16_t>(d[3] << 2 | (d[1] >> 2 & 3));
            s[3] = static_cast<uint16_t>(d[4] << 2 | (d[1] & 3));
            s[4] = static_cast<uint16_t>(d[5] << 2 | (d[9] & 3));
            s[5] = static_cast<uint16_t>(d[6] << 2 | (d[9] >> 2 & 3));
            s[6] = static_cast<uint16_t>(d[7] << 2 | (d[9] >> 4 & 3));
            s[7] = static_cast<uint16_t>(d[8] << 2 | d[9] >> 6);
        }
        if (row < raw_height)
            std::memcpy(&raw_image[static_cast<size_t>(row) * raw_width], samples, stored * sizeof(uint16_t));
        // The file holds all even rows, then all odd rows; restarting as soon as the even rows are
        // used up also keeps an even height from writing one row past the frame.
        row += 2;
        if (row >= height)
            row = 1;
    }
}

void c_tolvex_core::finish_canon_600() {
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            uint16_t& sample = visible_sample(*this, row, col);
            int32_t value = static_cast<int32_t>(uint32_t{sample} - black_level);
            if (value < 0)
                value = 0;
            sample = static_cast<uint16_t>(int64_t{value} * canon_600_channel_scale[row & 3][col & 1] >> 9);
        }
    canon_600_preset_balance(default_temperature);
    canon_600_gray_balance();
    select_canon_600_matrix();
    white_level = (1023u - black_level) * 1109u >> 9;
    black_level = 0;
}

void c_tolvex_core::canon_600_preset_balance(int temperature) {
    int lo = 0;
    for (int i = 3; i >= 1; --i)
        if (canon_600_presets[i][0] <= temperature) {
            lo = i;
            break;
        }
    int hi = 3;
    for (int i = 0; i <= 2; ++i)
        if (canon_600_presets[i][0] >= temperature) {
            hi = i;
            break;
        }
    float frac = 0;
    if (lo != hi && canon_600_presets[hi][0] != canon_600_presets[lo][0])
        frac = static_cast<float>(temperature - canon_600_presets[lo][0]) /
               static_cast<float>(canon_600_presets[hi][0] - canon_600_presets[lo][0]);
    for (int i = 1; i <= 4; ++i)
        scale_multipliers[i - 1] = 1 / (frac * canon_600_presets[hi][i] + (1 - frac) * canon_600_presets[lo][i]);
}

void c_tolvex_core::canon_600_gray_balance() {
    int exposure = truncate_to_int(exposure_value + 0.5);
    int margin = exposure < 10 ? 150 : exposure > 12 ? 20 : 280 - 20 * exposure;
    if (flash_used != 0)
        margin = 80;

    // Wide sums: a large frame of bright blocks would overflow 32 bits.
    int64_t total[2][8] = {};
    int64_t blocks[2] = {};
    for (int row = 14; row < height - 14; row += 4)
        for (int col = 10; col < width; col += 2) {
            // A pattern that repeats a colour inside a cell leaves some entries unset: they stay 0 and fail.
            int test[8] = {};
            for (int i = 0; i < 8; ++i) {
                int r = row + (i >> 1), c = col + (i & 1);
                test[(i & 4) + visible_colour(*this, r, c)] = visible_sample(*this, r, c);
            }
            bool usable = true;
            for (int i = 0; i < 8; ++i)
                usable = usable && test[i] >= 150 && test[i] <= 1500;
            for (int i = 0; i < 4; ++i)
                usable = usable && test[i] - test[i + 4] <= 50 && test[i + 4] - test[i] <= 50;
            if (!usable)
                continue;

            // The range test above keeps every divisor at 150 or more.
            int ratio[2][2];
            int status[2];
            for (int h = 0; h < 2; ++h) {
                for (int j = 0; j < 4; j += 2)
                    ratio[h][j >> 1] = (test[h * 4 + j + 1] - test[h * 4 + j]) * 1024 / test[h * 4 + j];
                status[h] = classify_canon_600_ratio(ratio[h], margin);
            }
            int st = status[0] | status[1];
            if (st > 1)
                continue;
            for (int h = 0; h < 2; ++h)
                if (status[h] == 1)
                    for (int j = 0; j < 2; ++j)
                        test[h * 4 + j * 2 + 1] = test[h * 4 + j * 2] * (1024 + ratio[h][j]) >> 10;
            for (int i = 0; i < 8; ++i)
                total[st][i] += test[i];
            ++blocks[st];
        }
    if (blocks[0] == 0 && blocks[1] == 0)
        return;
    int st = blocks[0] * 200 < blocks[1];
    for (int i = 0; i < 4; ++i) {
        int64_t sum = total[st][i] + total[st][i + 4];
        // In double: the sum may exceed the integers a float holds exactly.
        if (sum != 0)
            scale_multipliers[i] = static_cast<float>(1.0 / static_cast<double>(sum));
    }
}

int c_tolvex_core::classify_canon_600_ratio(int ratio[2], int margin) {
    bool clipped = false;
    if (flash_used != 0) {
        if (ratio[1] < -104) {
            ratio[1] = -104;
            clipped = true;
        }
        if (ratio[1] > 12) {
            ratio[1] = 12;
            clipped = true;
        }
    } else {
        if (ratio[1] < -264 || ratio[1] > 461)
            return 2;
        if (ratio[1] < -50) {
            ratio[1] = -50;
            clipped = true;
        }
        if (ratio[1] > 307) {
            ratio[1] = 307;
            clipped = true;
        }
    }
    int target = flash_used != 0 || ratio[1] < 197 ? -38 - (398 * ratio[1] >> 10) : -123 + (48 * ratio[1] >> 10);
    if (target - margin <= ratio[0] && ratio[0] <= target + 20 && !clipped)
        return 0;
    int miss = target - ratio[0];
    if (std::abs(miss) >= margin * 4)
        return 2;
    if (miss < -20)
        miss = -20;
    if (miss > margin)
        miss = margin;
    ratio[0] = target - miss;
    return 1;
}

void c_tolvex_core::select_canon_600_matrix() {
    float mc = 0, yc = 0;
    if (scale_multipliers[2] != 0) {
        mc = scale_multipliers[1] / scale_multipliers[2];
        yc = scale_multipliers[3] / scale_multipliers[2];
    }
    int t = 0;
    if (mc > 1 && mc <= 1.28 && yc < 0.8789)
        t = 1;
    if (mc > 1.28 && mc <= 2) {
        if (yc < 0.8789)
            t = 3;
        else if (yc <= 2)
            t = 4;
    }
    if (flash_used != 0)
        t = 5;
    raw_color = 0;
    int columns = colors < 4 ? colors : 4;
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < columns; ++c)
            camera_to_rgb[i][c] = canon_600_matrices[t][i * 4 + c] / 1024.0f;
}

} // namespace tolvex
