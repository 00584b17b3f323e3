// The kinds of failure Python callers tell apart, from the class and the cause of a status, and the
// translation of a failed call into the matching exception of tolvex._errors.
#include "python/binding/failures.h"

#include <exception>

#include "tolvex3/tolvex.h"

namespace py = pybind11;

namespace tolvex::python {

const char* error_class_of(int status) {
    const int cause = TOLVEX_STATUS_CAUSE(status);
    if (cause >= TOLVEX_CAUSE_NOT_RAW_JPEG && cause <= TOLVEX_CAUSE_NOT_RAW_CONVERTED)
        return "NotRawFile";
    if (cause >= TOLVEX_CAUSE_CANON_CR3 && cause <= TOLVEX_CAUSE_UNSUPPORTED_CODING)
        return "UnsupportedFormat";
    switch (TOLVEX_STATUS_CLASS(status)) {
    case TOLVEX_STATUS_OPEN_FILE:
        return "CannotOpen";
    case TOLVEX_STATUS_UNSUPPORTED_FORMAT:
        return "UnsupportedFormat";
    case TOLVEX_STATUS_INTERNAL:
    case TOLVEX_STATUS_CANNOT_DECODE:
        return "DamagedFile";
    default:
        return "Error";
    }
}

void translate_failures() {
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const call_failure& failure) {
            const py::object kind = py::module_::import("tolvex._errors").attr(error_class_of(failure.status));
            const py::object error = kind(failure.status, tolvex_message(failure.status));
            PyErr_SetObject(kind.ptr(), error.ptr());
        }
    });
}

} // namespace tolvex::python
