// What every fuzz target shares: the input-size cap, an engine over the fuzz bytes, and
// allocation-failure injection driven by the input, so failure paths are explored too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"

namespace tolvex::fuzz {

// Inputs above this are skipped: every reader must already stay bounded, and small inputs fuzz faster.
constexpr size_t max_input_size = 1 << 20;

std::unique_ptr<c_tolvex_core> engine_over(const uint8_t* data, size_t size, uint16_t byte_order = 0x4949);
std::unique_ptr<c_tolvex_core> engine_over(std::vector<uint8_t> bytes, uint16_t byte_order = 0x4949);

// Makes the nth following guarded allocation fail when selector picks one (selector 0 means none).
void inject_failure_from(uint8_t selector);

} // namespace tolvex::fuzz
