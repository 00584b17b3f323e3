// Test helper: an engine over bytes in the state identification hands to the parsers (filter pattern and
// orientations unset, one raw image, three colours, neutral multipliers and curve), so tag effects show plainly.
#pragma once

#include <memory>
#include <vector>

#include "tests/engine/engine_over_bytes.h"

namespace tolvex::test {

inline std::unique_ptr<c_tolvex_core> parser_engine(std::vector<uint8_t> bytes, uint16_t byte_order = 0x4949) {
    auto e = engine_over_bytes(std::move(bytes), byte_order);
    e->cfa_pattern = 0xFFFFFFFF;
    e->orientation = e->tiff_orientation = -1;
    e->raw_image_count = 1;
    e->colors = 3;
    e->pixel_aspect = 1;
    e->raw_color = 1;
    e->camera_multipliers[1] = 1;
    for (int c = 0; c < 3; ++c) {
        e->scale_multipliers[c] = 1;
        e->camera_to_rgb[c][c] = 1;
    }
    for (int i = 0; i < 0x10000; ++i)
        e->tone_curve[i] = static_cast<uint16_t>(i);
    return e;
}

} // namespace tolvex::test
