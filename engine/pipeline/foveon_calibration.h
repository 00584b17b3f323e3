// What the calibration half of the Foveon processing hands to its second half: neutral divisors,
// the colour transform, saturation levels, the kept and active areas and the eight noise curves.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace tolvex {

struct foveon_calibration {
    float div[3] = {};
    float trans[3][3] = {};
    int32_t saturation[3] = {};
    int32_t keep[4] = {};
    int32_t active[4] = {};
    bool has_saturation = false, has_keep = false, has_active = false;
    // 0 ... 2 colour noise, 3 ... 5 chroma noise, 6 and 7 overall noise.
    owned_buffer<int16_t[]> curves[8];
};

} // namespace tolvex
