// Test helper: a session as a successful open leaves it, with a backup of chosen pixels and the summary of a
// chosen camera, and the preview that must follow from it, computed pixel by pixel by the rules written out.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/session.h"

namespace tolvex::test {

// Each row of the default matrix sums to 1, so a pixel with equal camera channels stays grey, and
// the zero fourth column keeps a fourth colour out of the result.
struct open_image {
    int width = 5, height = 4, colors = 3;
    float matrix[3][4] = {{1.6f, -0.4f, -0.2f, 0}, {-0.25f, 1.5f, -0.25f, 0}, {0.05f, -0.55f, 1.5f, 0}};
    int raw_color = 0;
    // Read as bits by expected_preview: 4 swaps rows and columns, 2 flips the source rows, 1 flips
    // the source columns.
    int orientation = 0;
    uint32_t seed = 1;
    float default_multipliers[4] = {2.0f, 1.0f, 1.5f, 0};
    uint16_t fuji_diagonal_width = 0;
    uint16_t half_size_shift = 0;
    int32_t mix_green = 0;
};

inline void open_synthetic(session& s, const open_image& o) {
    session::engine_ptr engine = session::make_engine();
    c_tolvex_core& e = *engine;
    e.image_width = e.width = static_cast<uint16_t>(o.width);
    e.image_height = e.height = static_cast<uint16_t>(o.height);
    e.colors = o.colors;
    e.raw_color = o.raw_color;
    e.orientation = o.orientation;
    e.pixel_aspect = 1.0;
    e.half_size_shift = o.half_size_shift;
    e.mix_green = o.mix_green;
    std::memcpy(e.camera_to_rgb, o.matrix, sizeof o.matrix);
    const size_t pixels = static_cast<size_t>(o.width) * o.height;
    const size_t bytes = pixels * sizeof(working_pixel);
    owned_buffer<working_pixel[]> backup(static_cast<working_pixel*>(guarded_calloc(pixels, sizeof(working_pixel))));
    // The working image stays zeroed; the random pixels go into the backup alone, which is also
    // what expected_preview reads.
    e.image.reset(static_cast<working_pixel*>(guarded_calloc(pixels, sizeof(working_pixel))));
    e.image_bytes = static_cast<uint32_t>(bytes);
    std::mt19937 random(o.seed);
    // The generator is drawn only for channels in use, so the pixels depend on the colour count as
    // well as the seed. Values stay below the white level of 60000 set in the summary.
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 4; ++c)
            backup[i][c] = c < o.colors ? static_cast<uint16_t>(random() % 60000) : 0;
    open_summary summary;
    std::copy(o.default_multipliers, o.default_multipliers + 4, summary.default_multipliers);
    std::memcpy(summary.camera_to_rgb, o.matrix, sizeof o.matrix);
    for (int c = 0; c < 3; ++c)
        summary.rgb_to_camera[c][c] = 1;
    summary.colors = o.colors;
    summary.black_level = 128;
    summary.white_level = 60000;
    summary.fuji_diagonal_width = o.fuji_diagonal_width;
    // Engine and backup are moved into the session here, so everything must be filled in before
    // this call.
    s.open_prepared(std::move(engine), std::move(backup), bytes, summary);
}

// What a preview must hold, blue-green-red: the backup converted by the rule, the 8-bit table of the white point
// of its histogram, and the orientation.
inline std::vector<uint8_t> expected_preview(const session& s, float brightness = 1, bool auto_bright = true) {
    const c_tolvex_core& e = *s.engine();
    const working_pixel* backup = s.backup();
    const open_summary& summary = s.summary();
    const int w = e.image_width, h = e.image_height, n = summary.colors;
    std::vector<std::array<uint16_t, 4>> pixels(static_cast<size_t>(w) * h);
    // A 16-bit value shifted right by 3 is at most 8191, hence 0x2000 bins.
    std::vector<std::vector<uint32_t>> histogram(4, std::vector<uint32_t>(0x2000));
    for (size_t i = 0; i < pixels.size(); ++i) {
        for (int c = 0; c < 4; ++c)
            pixels[i][c] = backup[i][c];
        if (n > 1 && !e.raw_color)
            for (int k = 0; k < 3; ++k) {
                // The sum is rounded to float after each double product; another precision or
                // order could change the truncated result.
                float sum = 0;
                for (int c = 0; c < n; ++c)
                    sum = static_cast<float>(sum + static_cast<double>(summary.camera_to_rgb[k][c]) * backup[i][c]);
                // Clipping comes before the cast, because converting an out-of-range float to
                // uint16_t is undefined.
                pixels[i][k] = sum <= 0 ? 0 : sum >= 65535 ? 65535 : static_cast<uint16_t>(sum);
            }
        for (int c = 0; c < n; ++c)
            ++histogram[c][pixels[i][c] >> 3];
    }
    int white = 0;
    // For 5 x 4 pixels the limit is 0.2 cut to 0, so the topmost filled bin above 32 ends the
    // search. With -1 the search stops at once at bin 8191.
    const int limit = auto_bright ? static_cast<int>(w * h * 0.01) : -1;
    for (int c = 0; c < std::min(n, 3); ++c) {
        int bin = 8191, total = 0;
        for (; bin > 32; --bin)
            if ((total += static_cast<int>(histogram[c][bin])) > limit)
                break;
        white = std::max(white, bin);
    }
    // The 8 undoes the histogram's shift: bin 8191 at brightness 1 gives 65528. The search never
    // goes below bin 32, so the scale cannot be zero through an all-black picture.
    const float scale = 8 / brightness * static_cast<float>(white);
    auto table = [&](uint16_t v) {
        const float x = v / scale;
        const double y = x <= 0.018 ? 4.5 * x : 1.099 * static_cast<float>(std::pow(x, 0.45f)) - 0.099;
        return static_cast<uint8_t>(std::clamp(y * 256, 0.0, 255.0));
    };
    const int f = e.orientation, ow = f & 4 ? h : w, oh = f & 4 ? w : h;
    std::vector<uint8_t> out;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            // The swap precedes the flips, which count in source rows and columns. Orientation 6
            // reads output (0, 0) from source row h - 1, column 0: a clockwise quarter turn.
            int r = f & 4 ? x : y, c = f & 4 ? y : x;
            r = f & 2 ? h - 1 - r : r;
            c = f & 1 ? w - 1 - c : c;
            const auto& px = pixels[static_cast<size_t>(r) * w + c];
            if (n == 1)
                out.insert(out.end(), {table(px[0]), table(px[0]), table(px[0])});
            else
                out.insert(out.end(), {table(px[2]), table(px[1]), table(px[0])});
        }
    return out;
}

} // namespace tolvex::test
