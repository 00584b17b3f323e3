// Construction, teardown, the two failure signals of the engine object, and the test decoders use to store
// samples unmapped. Construction defaults live beside the fields in engine.h; every other field starts at zero.
#include "engine/core/engine.h"

#include <cstring>

#include "engine/core/memory.h"

namespace tolvex {

c_tolvex_core::c_tolvex_core() = default;

c_tolvex_core::~c_tolvex_core() {
    release_resources();
}

void c_tolvex_core::release_resources() {
    file.reset();
    image.reset();
    image_bytes = 0;
    meta_buffer.reset();
    raw_image.reset();
}

// The diagnostic this would carry goes nowhere in this system, so only the flag is kept.
void c_tolvex_core::signal_data_error() {
    data_error = 1;
}

bool c_tolvex_core::allocate_frame() {
    raw_image.reset(static_cast<uint16_t*>(guarded_calloc(frame_samples(), sizeof(uint16_t))));
    return raw_image != nullptr;
}

void c_tolvex_core::fail_memory(const void* pointer, const char* text) {
    if (pointer)
        return;
    RawMemException error{};
    std::strncpy(error.message, text, sizeof error.message - 1);
    throw error;
}

bool c_tolvex_core::tone_curve_is_identity() const {
    for (uint32_t i = 0; i < 0x10000; ++i)
        if (tone_curve[i] != i)
            return false;
    return true;
}

} // namespace tolvex
