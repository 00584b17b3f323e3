// Runs any decoder of this build on arbitrary sample data, with the geometry and format fields that
// identification would set taken from the input, and the buffers allocated as the processor does.
// TOLVEX_FUZZ_DECODER=<routine name> pins one decoder; otherwise a selector byte picks among all.
#include <cstdlib>
#include <cstring>

#include "engine/core/memory.h"
#include "fuzz/support/decoder_case.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

namespace {

// Collects the ids whose routine lookup is not null, narrowed to the one named by the environment
// variable when it is set. A pinned name that matches none of them leaves the list empty, and the
// target then returns at once for every input.
std::vector<decoder_id> available_decoders() {
    std::vector<decoder_id> list;
    const char* pinned = std::getenv("TOLVEX_FUZZ_DECODER");
    for (int id = 1; id <= decoder_id_count; ++id) {
        const char* name = routine_name(static_cast<decoder_id>(id));
        if (!c_tolvex_core::decoder_routine_of(static_cast<decoder_id>(id)))
            continue;
        if (!pinned || !std::strcmp(pinned, name))
            list.push_back(static_cast<decoder_id>(id));
    }
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call and kept for the whole process, so later changes to the environment
    // variable have no effect.
    static const std::vector<decoder_id> decoders = available_decoders();
    fuzz::decoder_case c;
    if (size > fuzz::max_input_size || decoders.empty() || !fuzz::decode_decoder_case(data, size, c))
        return 0;
    inject_allocation_failure(0); // an injection the previous input did not reach must not hit the set-up
    // A list of one, as a pin gives, overrides the input's own choice. Otherwise the decoder the
    // input names is taken if it has a routine, else the selector wraps round the list: selector 7
    // with three decoders gives index 1.
    decoder_id id = decoders.size() == 1 ? decoders[0]
                    : c.decoder != decoder_id::none && c_tolvex_core::decoder_routine_of(c.decoder)
                        ? c.decoder
                        : decoders[c.selector % decoders.size()];

    // The input is laid out as case header, meta_length bytes of metadata, then the file the
    // engine reads. The unsigned subtraction needs the first two to fit within size.
    const uint8_t* meta = data + fuzz::decoder_case_size;
    auto e = fuzz::engine_over(meta + c.meta_length, size - fuzz::decoder_case_size - c.meta_length, c.byte_order);
    // An identity curve: looking up a 16-bit value gives the same value back.
    for (int i = 0; i < 0x10000; ++i)
        e->tone_curve[i] = static_cast<uint16_t>(i);
    e->raw_decoder = id;
    e->raw_width = c.raw_width;
    e->raw_height = c.raw_height;
    e->width = c.width;
    e->height = c.height;
    e->top_margin = c.top_margin;
    e->left_margin = c.left_margin;
    e->colors = c.colors % 4 + 1;
    // Bit 0 decides whether there is a pattern and bit 1 which one: 1 gives 0x94949494, 3 gives 2,
    // and 0 or 2 give none.
    e->cfa_pattern = c.has_cfa & 1 ? (c.has_cfa & 2 ? 2 : 0x94949494) : 0;
    e->bits_per_sample = c.bits_per_sample % 17;
    e->tiff_samples = c.tiff_samples % 5;
    e->raw_image_count = c.raw_image_count % 4 + 1;
    e->decoder_flags = c.decoder_flags;
    e->compression = c.compression;
    e->kodak_bits_per_pixel = c.kodak_bits_per_pixel;
    e->dng_version = c.dng_version;
    e->tile_width = c.tile_width;
    e->tile_length = c.tile_length;
    e->white_level = c.white_level;
    e->meta_offset = c.meta_offset;
    std::memcpy(e->canon_slices, c.canon_slices, sizeof c.canon_slices);
    e->half_size_shift = e->cfa_pattern != 0;
    // Halves round up, so an odd last row or column keeps its place: with a pattern, height 101
    // gives 51; without one the shift is 0 and the size stays.
    e->image_height = static_cast<uint16_t>((e->height + e->half_size_shift) >> e->half_size_shift);
    e->image_width = static_cast<uint16_t>((e->width + e->half_size_shift) >> e->half_size_shift);
    if (e->cfa_pattern || e->colors == 1)
        e->allocate_frame();
    else
        e->image.reset(static_cast<working_pixel*>(
            guarded_calloc(uint64_t{e->image_height} * e->image_width, sizeof(working_pixel))));
    if (c.meta_length) {
        e->meta_length = c.meta_length;
        e->meta_buffer.reset(static_cast<uint8_t*>(guarded_malloc(c.meta_length, 1)));
        if (!e->meta_buffer)
            return 0;
        std::memcpy(e->meta_buffer.get(), meta, c.meta_length);
    }
    // Only one of the two buffers was requested above, so the run stops only when that one is
    // missing.
    if (!e->raw_image && !e->image)
        return 0;
    // Armed after the set-up, so that the injected failure falls in the decoder's own allocations.
    fuzz::inject_failure_from(c.allocation_failure);
    try {
        (e.get()->*c_tolvex_core::decoder_routine_of(id))();
    } catch (const RawMemException&) {
    } catch (const c_tolvex_core::c_tolvex_internal_exception&) {
    }
    return 0;
}
