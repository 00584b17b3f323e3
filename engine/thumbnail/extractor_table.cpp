// Which extractor routine each thumbnail slot identifier stands for; null while one is not built.
// The processor calls extractors only through this table.
#include "engine/core/engine.h"

namespace tolvex {

c_tolvex_core::extractor_routine c_tolvex_core::extractor_routine_of(extractor_id id) {
    switch (id) {
    case extractor_id::extract_jpeg_thumbnail:
        return &c_tolvex_core::extract_jpeg_thumbnail;
    case extractor_id::extract_ppm_thumbnail:
        return &c_tolvex_core::extract_ppm_thumbnail;
    case extractor_id::extract_rollei_thumbnail:
        return &c_tolvex_core::extract_rollei_thumbnail;
    default:
        return nullptr;
    }
}

} // namespace tolvex
