// Test helper: an engine in the state a decoder leaves it, with the stored frame and the zeroed
// working image allocated the way the open allocates them, so pipeline stages run on it directly.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/memory.h"

namespace tolvex::test {

struct frame_geometry {
    uint16_t raw_height, raw_width;
    uint16_t height, width;
    uint16_t top_margin = 0, left_margin = 0;
    uint32_t cfa_pattern = 0xB4B4B4B4; // red, green / second green, blue
};

// The engine with its working size computed as the open does and both buffers zero-filled.
inline std::unique_ptr<c_tolvex_core> stage_engine(const frame_geometry& g) {
    auto e = std::make_unique<c_tolvex_core>();
    e->raw_height = g.raw_height;
    e->raw_width = g.raw_width;
    e->height = g.height;
    e->width = g.width;
    e->top_margin = g.top_margin;
    e->left_margin = g.left_margin;
    e->cfa_pattern = g.cfa_pattern;
    e->colors = 3;
    e->half_size_shift = g.cfa_pattern != 0;
    const int s = e->half_size_shift;
    e->image_height = static_cast<uint16_t>((g.height + s) >> s);
    e->image_width = static_cast<uint16_t>((g.width + s) >> s);
    e->allocate_frame();
    e->image.reset(
        static_cast<working_pixel*>(guarded_calloc(size_t{e->image_height} * e->image_width, sizeof(working_pixel))));
    e->image_bytes = static_cast<uint32_t>(size_t{e->image_height} * e->image_width * sizeof(working_pixel));
    return e;
}

// Fills every stored sample with value(row, col).
inline void fill_raw(c_tolvex_core& e, const std::function<uint16_t(int, int)>& value) {
    for (int r = 0; r < e.raw_height; ++r)
        for (int c = 0; c < e.raw_width; ++c)
            e.raw_image[size_t(r) * e.raw_width + c] = value(r, c);
}

inline uint16_t& raw_at(c_tolvex_core& e, int row, int col) {
    return e.raw_image[size_t(row) * e.raw_width + col];
}

inline working_pixel& pixel_at(c_tolvex_core& e, int row, int col) {
    return e.image[size_t(row) * e.image_width + col];
}

} // namespace tolvex::test
