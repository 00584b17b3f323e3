// Statuses to result codes: the component's own codes for the classes its table names, the platform's
// standard codes for the general failures. A cause never changes the code.
#include "component/status_codes.h"

#include "tolvex3/tolvex3.h"

namespace tolvex {

HRESULT result_code(status outcome) {
    switch (outcome.code) {
    case status_code::ok:
        return S_OK;
    case status_code::unexpected:
        return TOLVEX_E_UNEXPECTED;
    case status_code::open_file:
        return TOLVEX_E_OPEN_FILE;
    case status_code::internal_exception:
        return TOLVEX_E_INTERNAL_EXCEPTION;
    case status_code::unsupported_format:
        return TOLVEX_E_UNSUPPORTED_FORMAT;
    case status_code::cannot_decode:
        return TOLVEX_E_CANNOT_DECODE;
    case status_code::no_thumbnail:
        return TOLVEX_E_NO_THUMBNAIL;
    case status_code::unsupported_thumb:
        return TOLVEX_E_UNSUPPORTED_THUMB;
    case status_code::memory_operation:
        return TOLVEX_E_MEMORY_OPERATION;
    case status_code::file_not_opened:
        return TOLVEX_E_FILE_NOT_OPENED;
    case status_code::load_thumbnail:
        return TOLVEX_E_LOAD_THUMBNAIL;
    case status_code::decode_thumbnail:
        return TOLVEX_E_DECODE_THUMBNAIL;
    case status_code::memory_manipulation:
        return TOLVEX_E_MEMORY_MANIPULATION;
    case status_code::out_of_memory:
        return E_OUTOFMEMORY;
    case status_code::unexpected_failure:
        return E_UNEXPECTED;
    case status_code::invalid_argument:
        return E_INVALIDARG;
    }
    return TOLVEX_E_UNEXPECTED;
}

} // namespace tolvex
