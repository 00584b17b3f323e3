// The engine session driven inside the command, for what the component's interfaces do not show: the engine's
// fields after identification or after the decoder, the decoder's samples, the backup, the stored thumbnail.
#pragma once

#include <string>

#include "engine/core/session.h"

namespace tolvex::cli {

struct inspection {
    // Keeps what identification found in a file it could not open, so that it can still be shown.
    // One file at a time: its decoding may use every processor.
    session file{session_options{.keep_failed_engine = true, .threads = 0}};
    status identified = status_code::open_file;

    // The engine to show: the open one, or the one a failed open left; null when the file could not be read.
    const c_tolvex_core* engine() const { return file.engine() ? file.engine() : file.failed_engine(); }
};

// Opens and identifies path (UTF-8) without decoding; the result is also kept in out.identified.
status inspect_file(const std::string& path, inspection& out);

} // namespace tolvex::cli
