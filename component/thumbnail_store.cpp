// The thumbnail bytes the processor keeps: copied out of the file at open by the extractor identification chose,
// handed out as copies. A thumbnail that cannot be had never fails the open; delivery reports it later.
#include <climits>
#include <cstring>

#include "component/processor.h"
#include "engine/core/memory.h"

namespace tolvex {

void CRawProcessor::release_thumbnail() {
    thumbnail_bytes.reset();
    thumbnail_size = 0;
    thumbnail_is_ppm = false;
}

void CRawProcessor::extract_thumbnail() {
    c_tolvex_core& e = *engine;
    int64_t position = e.file ? e.tell_file() : 0;
    release_thumbnail();
    auto extractor = c_tolvex_core::extractor_routine_of(e.thumbnail_extractor);
    if (e.thumbnail_offset != 0 && e.thumbnail_decoder == decoder_id::none && e.file && extractor &&
        e.seek_file(e.thumbnail_offset) == 0) {
        owned_buffer<uint8_t[]> bytes;
        uint32_t length = 0;
        const int result = (e.*extractor)(bytes, length);
        // The processor's size is signed 32-bit: a longer thumbnail is one it cannot hand out.
        if (result >= 0 && length <= INT32_MAX) {
            thumbnail_size = static_cast<int32_t>(length);
            thumbnail_bytes = std::move(bytes);
            thumbnail_is_ppm = result == 2;
        }
    }
    if (e.file)
        e.seek_file(position);
}

HRESULT CRawProcessor::copy_thumbnail_bytes(owned_buffer<uint8_t[]>* bytes, int32_t* size) const {
    if (!bytes || !size)
        return E_POINTER;
    bytes->reset();
    *size = 0;
    if (!thumbnail_bytes)
        return S_FALSE;
    auto* copy = static_cast<uint8_t*>(guarded_malloc(static_cast<uint32_t>(thumbnail_size), 1));
    if (!copy)
        return S_FALSE;
    std::memcpy(copy, thumbnail_bytes.get(), static_cast<uint32_t>(thumbnail_size));
    bytes->reset(copy);
    *size = thumbnail_size;
    return S_OK;
}

} // namespace tolvex
