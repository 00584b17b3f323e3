// The fixed texts of the engine's statuses: what a face shows a person when it has nothing better to add.
// A cause's text, when there is one, says more than its class's.
#include "engine/core/status.h"

namespace tolvex {

const char* status_message(status_code code) {
    switch (code) {
    case status_code::ok:
        return "Success";
    case status_code::unexpected:
        return "Unexpected error";
    case status_code::open_file:
        return "Open file error";
    case status_code::internal_exception:
        return "Tolvex3 internal exception";
    case status_code::unsupported_format:
        return "Unsupported file format";
    case status_code::cannot_decode:
        return "Cannot decode file";
    case status_code::no_thumbnail:
        return "Image has no thumbnail";
    case status_code::unsupported_thumb:
        return "Unsupported thumb format";
    case status_code::memory_operation:
        return "Internal memory operation error";
    case status_code::file_not_opened:
        return "File not opened";
    case status_code::load_thumbnail:
        return "Cannot load thumbnail";
    case status_code::decode_thumbnail:
        return "Cannot decode thumbnail image";
    case status_code::memory_manipulation:
        return "Memory manipulation error";
    case status_code::out_of_memory:
        return "Out of memory";
    case status_code::unexpected_failure:
        return "Unexpected failure";
    case status_code::invalid_argument:
        return "Invalid argument";
    }
    return "Unexpected error";
}

bool is_known(status_code code) {
    return code <= status_code::invalid_argument &&
           (code < static_cast<status_code>(8) || code > static_cast<status_code>(9));
}

bool is_known(status_cause cause) {
    switch (cause) {
    case status_cause::none:
        return true;
    }
    return false;
}

const char* status::message() const {
    return status_message(code);
}

} // namespace tolvex
