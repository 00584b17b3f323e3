// Shared fuzz helpers. The allocation ceiling is lowered for fuzzing so that a size the reader
// failed to bound shows up as a refused allocation long before the process runs out of memory.
#include "fuzz/support/fuzz_support.h"

#include <cstdlib>

#include "engine/core/memory.h"

namespace tolvex::fuzz {

namespace {
struct lower_ceiling {
    lower_ceiling() { setenv("TOLVEX_MAX_ALLOCATION", "268435456", 0); }
} lower_ceiling_before_first_allocation;
} // namespace

std::unique_ptr<c_tolvex_core> engine_over(std::vector<uint8_t> bytes, uint16_t byte_order) {
    auto engine = std::make_unique<c_tolvex_core>();
    engine->file = io::input_stream::from_bytes(std::move(bytes));
    engine->byte_order = byte_order;
    return engine;
}

std::unique_ptr<c_tolvex_core> engine_over(const uint8_t* data, size_t size, uint16_t byte_order) {
    return engine_over(std::vector<uint8_t>(data, data + size), byte_order);
}

void inject_failure_from(uint8_t selector) {
    inject_allocation_failure(selector < 16 ? selector : 0);
}

} // namespace tolvex::fuzz
