// Test helper: an engine over bytes with the sample frame and the fields a decoder expects from
// identification and the processor (geometry, identity curve, zeroed raw_image with its spare rows).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/memory.h"
#include "tests/engine/engine_over_bytes.h"

namespace tolvex::test {

struct frame_geometry {
    uint16_t raw_width, raw_height;
    uint16_t width = 0, height = 0; // 0: the whole stored frame
};

inline std::unique_ptr<c_tolvex_core> engine_with_frame(std::vector<uint8_t> bytes, frame_geometry g,
                                                        uint16_t byte_order = 0x4949) {
    auto engine = engine_over_bytes(std::move(bytes), byte_order);
    engine->raw_width = g.raw_width;
    engine->raw_height = g.raw_height;
    engine->width = g.width ? g.width : g.raw_width;
    engine->height = g.height ? g.height : g.raw_height;
    for (int i = 0; i < 0x10000; ++i)
        engine->tone_curve[i] = static_cast<uint16_t>(i);
    engine->raw_image.reset(
        static_cast<uint16_t*>(guarded_calloc(uint64_t{g.raw_width} * (g.raw_height + 7), sizeof(uint16_t))));
    return engine;
}

// Bright bars with hard edges over a frame, so that coders meet their longest differences too.
inline std::vector<uint16_t> with_edges(std::vector<uint16_t> frame, int width, int bits) {
    for (size_t i = 0; i < frame.size(); ++i)
        if ((i % width / 37 + i / width / 53) % 7 == 3)
            frame[i] = static_cast<uint16_t>(((1 << bits) - 1) * 9 / 10);
    return frame;
}

// The stored rows of the frame, row-major, without the spare rows.
inline std::vector<uint16_t> stored_samples(const c_tolvex_core& engine) {
    return std::vector<uint16_t>(engine.raw_image.get(),
                                 engine.raw_image.get() + size_t{engine.raw_width} * engine.raw_height);
}

} // namespace tolvex::test
