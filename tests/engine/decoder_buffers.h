// Test helper: the state a decoder finds when the processor calls it, that is the identity tone curve
// of identification and the sample buffers allocated as the processor allocates them.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "tests/engine/engine_over_bytes.h"

namespace tolvex::test {

inline void set_identity_curve(c_tolvex_core& e) {
    for (uint32_t i = 0; i < 0x10000; ++i)
        e.tone_curve[i] = static_cast<uint16_t>(i);
}

// The decoder's frame (c_tolvex_core::allocate_frame) when there is a colour-filter array or one colour,
// otherwise a full-size working image; both zero-filled.
inline void allocate_decoder_buffers(c_tolvex_core& e) {
    e.raw_image.reset();
    e.image.reset();
    e.half_size_shift = e.cfa_pattern ? 1 : 0;
    e.image_height = static_cast<uint16_t>((e.height + e.half_size_shift) >> e.half_size_shift);
    e.image_width = static_cast<uint16_t>((e.width + e.half_size_shift) >> e.half_size_shift);
    if (e.cfa_pattern == 0 && e.colors != 1) {
        uint64_t pixels = uint64_t{e.image_height} * e.image_width;
        e.image.reset(static_cast<working_pixel*>(guarded_calloc(pixels, sizeof(working_pixel))));
        e.image_bytes = static_cast<uint32_t>(pixels * sizeof(working_pixel));
    } else {
        e.allocate_frame();
    }
}

// An engine over bytes with a frame of raw_width x raw_height, all of it visible, the identity curve
// and the buffers the processor allocates for these cfa and colors.
inline std::unique_ptr<c_tolvex_core> decoder_engine(std::vector<uint8_t> bytes, int raw_width, int raw_height,
                                                     uint32_t cfa = 0x94949494, int colors = 3,
                                                     uint16_t byte_order = 0x4949) {
    auto e = engine_over_bytes(std::move(bytes), byte_order);
    e->raw_width = static_cast<uint16_t>(raw_width);
    e->raw_height = static_cast<uint16_t>(raw_height);
    e->width = e->raw_width;
    e->height = e->raw_height;
    e->cfa_pattern = cfa;
    e->colors = colors;
    set_identity_curve(*e);
    allocate_decoder_buffers(*e);
    return e;
}

// The stored frame: the first raw_width x raw_height samples of raw_image.
inline std::vector<uint16_t> stored_frame(const c_tolvex_core& e) {
    return std::vector<uint16_t>(e.raw_image.get(), e.raw_image.get() + size_t{e.raw_width} * e.raw_height);
}

} // namespace tolvex::test
