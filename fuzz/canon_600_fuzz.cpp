// Runs the PowerShot 600 decoder and then the working-image assembly, which hands this camera's image to
// its colour correction, over arbitrary files. The decoders target's header gives the geometry, kept
// within what identification guarantees (the visible frame inside the stored one); the first twelve
// bytes after it are the flash value, the exposure value and the colour pattern.
#include <cstring>

#include "engine/core/memory.h"
#include "fuzz/support/decoder_case.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

namespace {
constexpr size_t settings_size = 12;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::decoder_case c;
    if (size > fuzz::max_input_size || !fuzz::decode_decoder_case(data, size, c) ||
        size < fuzz::decoder_case_size + settings_size)
        return 0;
    inject_allocation_failure(0);
    const uint8_t* settings = data + fuzz::decoder_case_size;
    const uint8_t* file = settings + settings_size;
    auto e = fuzz::engine_over(file, static_cast<size_t>(data + size - file));
    std::memcpy(&e->flash_used, settings, 4);
    std::memcpy(&e->exposure_value, settings + 4, 4);
    std::memcpy(&e->cfa_pattern, settings + 8, 4);
    e->raw_width = c.raw_width;
    e->raw_height = c.raw_height;
    e->width = c.width < c.raw_width ? c.width : c.raw_width;
    e->height = c.height < c.raw_height ? c.height : c.raw_height;
    e->colors = c.colors % 4 + 1;
    e->raw_decoder = decoder_id::decode_canon_600;
    e->half_size_shift = e->cfa_pattern != 0;
    e->image_height = static_cast<uint16_t>((e->height + e->half_size_shift) >> e->half_size_shift);
    e->image_width = static_cast<uint16_t>((e->width + e->half_size_shift) >> e->half_size_shift);
    e->allocate_frame();
    e->image.reset(
        static_cast<working_pixel*>(guarded_calloc(uint64_t{e->image_height} * e->image_width, sizeof(working_pixel))));
    if (!e->raw_image || !e->image)
        return 0;
    e->decode_canon_600();
    e->assemble_working_image();
    return 0;
}
