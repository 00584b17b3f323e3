// The thumbnail bytes the processor keeps: copied out of the file at open by the extractor identification chose,
// handed out as copies. A thumbnail that cannot be had never fails the open; delivery reports it later.
#include <climits>
#include <cstring>

#include "component/processor.h"
#include "engine/core/memory.h"

namespace tolvex {

void CRawProcessor::release_thumbnail() {
    thumbnail_bytes.clear();
    thumbnail_bytes.shrink_to_fit();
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
        std::vector<uint8_t> bytes;
        int result = -1;
        try {
            result = (e.*extractor)(bytes);
        } catch (...) {
            result = -1;
        }
        if (result >= 0 && bytes.size() <= INT32_MAX) {
            thumbnail_size = static_cast<int32_t>(bytes.size());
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
    if (thumbnail_bytes.empty())
        return S_FALSE;
    auto* copy = static_cast<uint8_t*>(guarded_malloc(thumbnail_bytes.size(), 1));
    if (!copy)
        return S_FALSE;
    std::memcpy(copy, thumbnail_bytes.data(), thumbnail_bytes.size());
    bytes->reset(copy);
    *size = thumbnail_size;
    return S_OK;
}

} // namespace tolvex
