// The processor's open and close. Opening always starts from a fresh engine, so nothing of an earlier file can
// leak into the next; every failure leaves the processor closed.
#include "component/processor.h"

#include <new>
#include <optional>

#include "engine/core/memory.h"
#include "platform/io/utf16_path.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {

void engine_deleter::operator()(c_tolvex_core* engine) const {
    engine->~c_tolvex_core();
    guarded_free(engine);
}

HRESULT CRawProcessor::open_and_identify(const char16_t* path, size_t length) {
    close_file();
    void* memory = guarded_malloc(1, sizeof(c_tolvex_core));
    if (!memory)
        return E_OUTOFMEMORY;
    engine.reset(new (memory) c_tolvex_core);

    std::optional<std::string> file_name = path ? io::utf16_to_utf8(path, length) : std::nullopt;
    if (file_name)
        engine->file = io::input_stream::open_file(*file_name);
    if (!engine->file) {
        close_file();
        return TOLVEX_E_OPEN_FILE;
    }
    // Identification may fail in any way (memory, or a parser giving up): all of it means the same to a host.
    try {
        engine->identify_file();
    } catch (...) {
        close_file();
        return TOLVEX_E_INTERNAL_EXCEPTION;
    }
    if (engine->make[0] == 0) {
        close_file();
        return TOLVEX_E_UNSUPPORTED_FORMAT;
    }
    if (engine->raw_image_count == 0) {
        close_file();
        return TOLVEX_E_CANNOT_DECODE;
    }
    extract_thumbnail();
    settle_geometry();
    return S_OK;
}

void CRawProcessor::settle_geometry() {
    c_tolvex_core& e = *engine;
    // The YCbCr decoder works on 2x2 blocks and fills the whole last block.
    if (e.raw_decoder == decoder_id::decode_kodak_ycbcr) {
        e.height += e.height & 1;
        e.width += e.width & 1;
    }
    e.half_size_shift = e.cfa_pattern != 0 ? 1 : 0;
    int s = e.half_size_shift;
    e.image_height = static_cast<uint16_t>((e.height + s) >> s);
    e.image_width = static_cast<uint16_t>((e.width + s) >> s);
    // Wide arithmetic: a parser may store any 32-bit angle, and the sum must not overflow.
    switch ((int64_t{e.orientation} + 3600) % 360) {
    case 90:
        e.orientation = 6;
        break;
    case 180:
        e.orientation = 3;
        break;
    case 270:
        e.orientation = 5;
        break;
    default:
        break;
    }
}

HRESULT CRawProcessor::close_file() {
    if (engine) {
        engine->release_resources();
        engine.reset();
    }
    backup_image.reset();
    backup_bytes = 0;
    release_thumbnail();
    return 0;
}

} // namespace tolvex
