// What a tolvex_file is behind the C interface: one engine session, with the records the interface hands out
// in its own layout, kept so that the pointers it gives stay valid until the file is closed.
#pragma once

#include <string>
#include <vector>

#include "engine/core/session.h"
#include "tolvex3/tolvex.h"

struct tolvex_file {
    tolvex::session session;
    // Where the file was opened from, so that another session can read it again: a path, or the host's bytes.
    std::string path;
    const void* bytes = nullptr;
    size_t size = 0;
    // Made on first request from the session's records.
    mutable std::vector<tolvex_ifd> ifds;
    // The share of the thumbnail's picture its stream held, once decoded.
    double decoded_thumbnail_present = 1;
};

namespace tolvex::capi {

// A status as the C interface reports it: the class in the low byte, the cause above it.
int c_status(status outcome);

// Opens the file's source (its path or its bytes) in reader.
status open_source(session& reader, const tolvex_file& file);

// Runs body, turning any exception into the out-of-memory status (the only kind the session's callers throw).
template <class F> int guarded(F&& body) {
    try {
        return body();
    } catch (...) {
        return TOLVEX_STATUS_OUT_OF_MEMORY;
    }
}

} // namespace tolvex::capi
