// The inspection commands' use of the processor and the engine. The decode step repeats only the buffer
// set-up and the decoder call of an open, since the processor goes on to assembly in the same step and the
// state between the two is what these commands exist to show.
#include "cli/inspection.h"

#include <cstdint>

#include "engine/core/memory.h"
#include "platform/com/text.h"
#include "tolvex3/tolvex3.h"

namespace tolvex::cli {

HRESULT inspect_file(const std::string& path, inspection& out) {
    std::optional<std::u16string> wide = com::utf16_from_utf8(path);
    out.identified = wide ? out.processor.open_and_identify(wide->data(), wide->size()) : TOLVEX_E_OPEN_FILE;
    if (SUCCEEDED(out.identified) || out.identified == TOLVEX_E_OPEN_FILE)
        return out.identified;
    out.leftover = std::make_unique<c_tolvex_core>();
    out.leftover->file = io::input_stream::open_file(path);
    if (!out.leftover->file) {
        out.leftover.reset();
        return out.identified;
    }
    try {
        out.leftover->identify_file();
    } catch (...) {
        // What the parsers filled in before giving up is what there is to show.
    }
    return out.identified;
}

HRESULT decode_samples(c_tolvex_core& e) {
    e.raw_image.reset();
    e.image.reset();
    e.image_bytes = 0;
    e.meta_buffer.reset();
    // The same limits as an open: no frame larger than the file's bytes can describe, no buffer beyond what
    // the 32-bit sizes record.
    const uint64_t limit = e.plausible_frame_limit();
    const uint64_t pixels = uint64_t{e.image_height} * e.image_width;
    if (e.cfa_pattern == 0 && e.colors != 1) {
        if (pixels <= limit && pixels * sizeof(working_pixel) <= INT32_MAX)
            e.image.reset(static_cast<working_pixel*>(guarded_calloc(pixels, sizeof(working_pixel))));
        e.image_bytes = e.image ? static_cast<uint32_t>(pixels * sizeof(working_pixel)) : 0;
    } else {
        const uint64_t samples = (uint64_t{e.raw_height} + 7) * e.raw_width;
        if (uint64_t{e.raw_height} * e.raw_width <= limit && samples * 2 <= INT32_MAX)
            e.raw_image.reset(static_cast<uint16_t*>(guarded_calloc(samples, 2)));
        // An open records the frame's size here too, as the size of the buffer the decoder fills.
        e.image_bytes = e.raw_image ? static_cast<uint32_t>(samples * 2) : 0;
    }
    if (!e.image && !e.raw_image)
        return E_OUTOFMEMORY;
    if (e.meta_length) {
        if (e.file && e.meta_length <= e.file->size())
            e.meta_buffer.reset(static_cast<uint8_t*>(guarded_malloc(e.meta_length, 1)));
        if (!e.meta_buffer)
            return E_OUTOFMEMORY;
    }
    if (!e.file)
        return TOLVEX_E_FILE_NOT_OPENED;
    if (e.seek_file(e.raw_data_offset) != 0)
        return TOLVEX_E_UNEXPECTED;
    const c_tolvex_core::decoder_routine decoder = c_tolvex_core::decoder_routine_of(e.raw_decoder);
    if (!decoder)
        return TOLVEX_E_FILE_NOT_OPENED;
    try {
        (e.*decoder)();
        if (e.raw_decoder == decoder_id::decode_phase_one)
            e.correct_phase_one();
    } catch (...) {
        return TOLVEX_E_MEMORY_OPERATION;
    }
    e.file.reset();
    const int s = e.half_size_shift;
    e.image_height = static_cast<uint16_t>((e.height + s) >> s);
    e.image_width = static_cast<uint16_t>((e.width + s) >> s);
    return S_OK;
}

} // namespace tolvex::cli
