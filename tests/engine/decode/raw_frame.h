// Test helpers of the maker decoders' tests: an engine whose visible area may be smaller than the
// stored frame, and frames with hard edges, so that coders meet their longest differences too.
#pragma once

#include <memory>
#include <vector>

#include "tests/engine/decoder_buffers.h"

namespace tolvex::test {

struct frame_geometry {
    uint16_t raw_width, raw_height;
    uint16_t width = 0, height = 0; // 0: the whole stored frame
};

inline std::unique_ptr<c_tolvex_core> engine_with_frame(std::vector<uint8_t> bytes, frame_geometry g,
                                                        uint16_t byte_order = 0x4949) {
    auto engine = decoder_engine(std::move(bytes), g.raw_width, g.raw_height, 0x94949494, 3, byte_order);
    if (g.width)
        engine->width = g.width;
    if (g.height)
        engine->height = g.height;
    return engine;
}

inline std::vector<uint16_t> with_edges(std::vector<uint16_t> frame, int width, int bits) {
    for (size_t i = 0; i < frame.size(); ++i)
        if ((i % width / 37 + i / width / 53) % 7 == 3)
            frame[i] = static_cast<uint16_t>(((1 << bits) - 1) * 9 / 10);
    return frame;
}

} // namespace tolvex::test
