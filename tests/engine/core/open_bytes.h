// Test helper: a whole file made by the builders, opened from memory and decoded as a host's open would run,
// so that a test can look at the backup and summary the session keeps.
#pragma once

#include <vector>

#include "engine/core/session.h"

namespace tolvex::test {

// The bytes must outlive the session's decode (they do once the call returns: nothing reads them afterwards).
inline status open_and_decode(session& s, const std::vector<uint8_t>& bytes) {
    const status identified = s.open_memory(bytes.data(), bytes.size());
    return identified.ok() ? s.decode() : identified;
}

} // namespace tolvex::test
