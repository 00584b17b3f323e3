// What the tolvex command tells its caller: one exit status per failure class, and the text of a result code.
// Scripts branch on the status, people read the text; both come from the same code so they always agree.
#pragma once

#include <string>

#include "engine/core/status.h"
#include "tolvex3/types.h"

namespace tolvex::cli {

enum class exit_status : int {
    success = 0,
    mixed_failures = 1,    // a batch whose files failed for different reasons
    usage = 2,             // unknown option, missing argument, conflicting outputs
    input_unreadable = 3,  // an input file cannot be opened or read
    unsupported_file = 4,  // not a camera file, or one this build does not decode
    decode_failed = 5,     // identified, but decoding or rendering failed
    no_thumbnail = 6,      // no thumbnail, or one that cannot be delivered
    output_unwritable = 7, // an output file cannot be written
    settings_rejected = 8, // the settings document was refused
    component_unavailable = 9,
    damaged_input = 10, // the output was written, but part of the input's data is missing
};

int to_int(exit_status status);

// The class of a failure the component reported for a file.
exit_status status_of(HRESULT code);
// The class of a failure the engine session reported for a file.
exit_status status_of(status outcome);

// "0x80040304": the form scripts and the info command print.
std::string hex_code(HRESULT code);

// The component's message for a failure: the error info's description when the call left one, else the
// message that belongs to the code, then the code itself: "Unsupported file format (0x80040304)".
std::string describe_failure(HRESULT code, const std::string& error_info_description);
// The session's message for a failure: "Unsupported file format".
std::string describe_failure(status outcome);

} // namespace tolvex::cli
