// Which extractor routine each thumbnail slot identifier stands for; null while one is not built.
// The processor calls extractors only through this table.
#include "engine/core/engine.h"

namespace tolvex {

c_tolvex_core::extractor_routine c_tolvex_core::extractor_routine_of(extractor_id id) {
    switch (id) {
    default:
        return nullptr;
    }
}

} // namespace tolvex
