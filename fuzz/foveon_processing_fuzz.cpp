// Runs the whole Foveon processing over a small picture with an arbitrary calibration block: the
// input after a short header is the block's plain records, scrambled here the way files store them.
#include <cstring>

#include "engine/core/memory.h"
#include "fuzz/support/fuzz_support.h"
#include "tests/support/foveon_encoder.h"

using namespace tolvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > fuzz::max_input_size)
        return 0;
    inject_allocation_failure(0);
    std::vector<uint8_t> records(data + 8, data + size);
    std::vector<uint8_t> file = test::camf_scrambled_block(records, data[0]);
    auto e = fuzz::engine_over(std::move(file));
    e->meta_offset = 0;
    e->meta_length = static_cast<uint32_t>(records.size());
    e->meta_buffer.reset(static_cast<uint8_t*>(guarded_malloc(e->meta_length + 1, 1)));
    e->width = static_cast<uint16_t>(data[1] % 64 + 1);
    e->height = static_cast<uint16_t>(data[2] % 64 + 1);
    std::strcpy(e->model2, data[3] & 1 ? "Auto" : "Sunlight");
    for (int i = 0; i < 3; ++i)
        e->camera_to_rgb[i][i] = 1 + data[4] / 64.0f;
    const uint64_t pixels = uint64_t{e->width} * e->height;
    e->image.reset(static_cast<working_pixel*>(guarded_calloc(pixels, sizeof(working_pixel))));
    if (!e->image || !e->meta_buffer)
        return 0;
    for (uint64_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            e->image[i][c] = static_cast<uint16_t>((i * 131 + c * 977) * data[5] + data[6]);
    fuzz::inject_failure_from(data[7]);
    try {
        e->read_camf_data();
        e->process_foveon();
    } catch (const RawMemException&) {
    }
    return 0;
}
