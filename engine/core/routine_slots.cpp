// Names of the slot identifiers, for diagnostics and the inspection commands.
// Generated from the same lists as the identifiers, so the two can never disagree.
#include "engine/core/routine_slots.h"

namespace tolvex {

#define TOLVEX_SLOT_NAME(name) #name,

const char* routine_name(decoder_id id) {
    static const char* const names[] = {nullptr, TOLVEX_DECODERS(TOLVEX_SLOT_NAME)};
    return names[static_cast<uint8_t>(id)];
}

const char* routine_name(extractor_id id) {
    static const char* const names[] = {nullptr, TOLVEX_THUMBNAIL_EXTRACTORS(TOLVEX_SLOT_NAME)};
    return names[static_cast<uint8_t>(id)];
}

#undef TOLVEX_SLOT_NAME

} // namespace tolvex
