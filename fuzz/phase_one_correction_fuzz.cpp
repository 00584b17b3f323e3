// Runs the Phase One sensor correction over an arbitrary maker block and a small frame whose size,
// colour layout and header values come from the first input bytes.
#include "engine/core/memory.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > fuzz::max_input_size)
        return 0;
    inject_allocation_failure(0);
    auto e = fuzz::engine_over(data + 8, size - 8, 0x4949);
    e->raw_width = static_cast<uint16_t>(1 + data[0] % 64);
    e->raw_height = static_cast<uint16_t>(1 + data[1] % 64);
    e->cfa_pattern = data[2] & 1 ? 0x94949494 : 0x16161616;
    e->top_margin = data[2] >> 4;
    e->left_margin = data[3] >> 4;
    e->phase_one_info.split_column = data[3] & 15;
    e->phase_one_info.tag_21a = data[4];
    e->phase_one_info.tag_210 = data[5] / 16.0f;
    e->meta_offset = 0;
    e->meta_length = static_cast<uint32_t>(size - 8);
    if (!e->allocate_frame())
        return 0;
    for (uint32_t i = 0; i < uint32_t{e->raw_width} * e->raw_height; ++i)
        e->raw_image[i] = static_cast<uint16_t>(i * 97 + data[6]);
    fuzz::inject_failure_from(data[7]);
    try {
        e->correct_phase_one();
    } catch (const RawMemException&) {
    }
    return 0;
}
