// Failure classes and messages of result codes. The component's own codes carry their table's messages;
// the runtime's standard codes get a plain description, so no failure is reported as a bare number.
#include "cli/exit_status.h"

#include <cstdio>

#include "tolvex3/tolvex3.h"

namespace tolvex::cli {

namespace {

// Sorts result codes into exit statuses and puts them into words, for HRESULTs as well as for the
// session's own status values. Each has its own status_of and describe_failure overload, and none
// of them keeps state. For an HRESULT the text is sought in stages, from the caller's description
// down to the bare number. The range tested here limits which codes may be cut to their low byte
// and looked up as a status_code, so both must change together.
bool is_component_code(HRESULT code) {
    const uint32_t u = static_cast<uint32_t>(code);
    return u >= 0x80040301u && u <= 0x8004030Eu;
}

const char* standard_message(HRESULT code) {
    // A null result means the code has no text here, and describe_failure then falls back to the
    // number. A code added here does not change its exit status; that is decided in status_of.
    switch (code) {
    case E_NOTIMPL:
        return "Not implemented by this build of the component";
    case E_POINTER:
        return "Invalid pointer";
    case E_FAIL:
        return "General failure";
    case E_UNEXPECTED:
        return "Unexpected failure";
    case E_OUTOFMEMORY:
        return "Out of memory";
    case E_INVALIDARG:
        return "Invalid argument";
    case E_NOINTERFACE:
        return "Interface not supported";
    case REGDB_E_CLASSNOTREG:
        return "Class not registered";
    case REGDB_E_READREGDB:
        return "The registry file cannot be read";
    case REGDB_E_WRITEREGDB:
        return "The registry file cannot be written";
    case CO_E_CLASSSTRING:
        return "ProgID not registered";
    case CO_E_NOTINITIALIZED:
        return "The thread has not entered an apartment";
    case CO_E_DLLNOTFOUND:
        return "The server library cannot be loaded";
    case CO_E_ERRORINDLL:
        return "The server library lacks its entry points";
    case SELFREG_E_CLASS:
        return "The server could not register its class";
    default:
        return nullptr;
    }
}

} // namespace

int to_int(exit_status status) {
    return static_cast<int>(status);
}

exit_status status_of(HRESULT code) {
    switch (code) {
    case S_OK:
        return exit_status::success;
    case TOLVEX_E_OPEN_FILE:
        return exit_status::input_unreadable;
    case TOLVEX_E_UNSUPPORTED_FORMAT:
    case TOLVEX_E_CANNOT_DECODE:
        return exit_status::unsupported_file;
    case TOLVEX_E_NO_THUMBNAIL:
    case TOLVEX_E_UNSUPPORTED_THUMB:
    case TOLVEX_E_LOAD_THUMBNAIL:
    case TOLVEX_E_DECODE_THUMBNAIL:
        return exit_status::no_thumbnail;
    case E_NOTIMPL:
    case REGDB_E_CLASSNOTREG:
    case REGDB_E_READREGDB:
    case REGDB_E_WRITEREGDB:
    case CO_E_CLASSSTRING:
    case CO_E_DLLNOTFOUND:
    case CO_E_ERRORINDLL:
    case SELFREG_E_CLASS:
        return exit_status::component_unavailable;
    default:
        // Other success codes, such as S_FALSE, count as success. Failures without a case of their
        // own, E_FAIL and E_OUTOFMEMORY among them, end as decode_failed.
        return SUCCEEDED(code) ? exit_status::success : exit_status::decode_failed;
    }
}

// The groups match those of the HRESULT overload, so a file failure gets the same exit status by
// either route; a change to one belongs in the other. No case here yields component_unavailable.
exit_status status_of(status outcome) {
    switch (outcome.code) {
    case status_code::ok:
        return exit_status::success;
    case status_code::open_file:
        return exit_status::input_unreadable;
    case status_code::unsupported_format:
    case status_code::cannot_decode:
        return exit_status::unsupported_file;
    case status_code::no_thumbnail:
    case status_code::unsupported_thumb:
    case status_code::load_thumbnail:
    case status_code::decode_thumbnail:
        return exit_status::no_thumbnail;
    default:
        return exit_status::decode_failed;
    }
}

std::string describe_failure(status outcome) {
    return outcome.message();
}

std::string hex_code(HRESULT code) {
    char text[16];
    // The cast to unsigned matches the %X conversion, as HRESULT is signed. The prefix, eight
    // digits and the terminator take 11 of the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(code));
    return text;
}

std::string describe_failure(HRESULT code, const std::string& error_info_description) {
    // The caller's description wins when there is one. Without it, 0x80040304 is in the
    // component's range and its low byte, 4, selects the message; E_FAIL is outside that range and
    // gets its text from standard_message.
    std::string message = error_info_description;
    // The component's codes name the engine's classes by their low byte.
    if (message.empty() && is_component_code(code))
        message = status_message(static_cast<status_code>(static_cast<uint32_t>(code) & 0xFF));
    if (message.empty())
        if (const char* standard = standard_message(code))
            message = standard;
    // Only a code unknown to every source gets here, so the number becomes the message instead of
    // being appended in brackets.
    if (message.empty())
        return "Failed with " + hex_code(code);
    return message + " (" + hex_code(code) + ")";
}

} // namespace tolvex::cli
