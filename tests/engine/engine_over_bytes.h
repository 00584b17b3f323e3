// Test helper: an engine whose file is the given bytes, ready for any member routine to read.
// Every engine test starts here instead of writing files to disk.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/engine.h"

namespace tolvex::test {

inline std::unique_ptr<c_tolvex_core> engine_over_bytes(std::vector<uint8_t> bytes, uint16_t byte_order = 0x4949) {
    auto engine = std::make_unique<c_tolvex_core>();
    engine->file = io::input_stream::from_bytes(std::move(bytes));
    engine->byte_order = byte_order;
    return engine;
}

} // namespace tolvex::test
