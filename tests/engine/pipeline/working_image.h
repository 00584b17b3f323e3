// Test helper: puts a working image of given pixels into an engine, sized as a preview leaves it.
// Pipeline tests describe their images as rows of four-channel pixels and read them back the same way.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/memory.h"

namespace tolvex::test {

using pixel4 = std::array<uint16_t, 4>;

inline void set_working_image(c_tolvex_core& e, int width, int height, const std::vector<pixel4>& pixels) {
    e.width = e.image_width = static_cast<uint16_t>(width);
    e.height = e.image_height = static_cast<uint16_t>(height);
    const size_t count = static_cast<size_t>(width) * height;
    e.image.reset(static_cast<working_pixel*>(guarded_calloc(count, sizeof(working_pixel))));
    e.image_bytes = static_cast<uint32_t>(count * sizeof(working_pixel));
    for (size_t i = 0; i < count && i < pixels.size(); ++i)
        std::memcpy(e.image[i], pixels[i].data(), sizeof(working_pixel));
}

// Every pixel the same.
inline void set_uniform_image(c_tolvex_core& e, int width, int height, pixel4 value) {
    set_working_image(e, width, height, std::vector<pixel4>(static_cast<size_t>(width) * height, value));
}

inline pixel4 pixel_at(const c_tolvex_core& e, int row, int column) {
    const uint16_t* p = e.image[static_cast<size_t>(row) * e.width + column];
    return {p[0], p[1], p[2], p[3]};
}

} // namespace tolvex::test
