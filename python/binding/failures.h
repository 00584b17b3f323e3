// Failed calls of the C interface inside the binding: thrown as a status, with or without the interpreter's
// lock held, and raised in Python as the tolvex.Error subclass that names the kind of failure.
#pragma once

#include <pybind11/pybind11.h>

namespace tolvex::python {

struct call_failure {
    int status;
};

// Throws call_failure for every status but success.
inline void check(int status) {
    if (status != 0)
        throw call_failure{status};
}

// The tolvex.Error subclass a status is raised as.
const char* error_class_of(int status);

// Makes pybind11 raise every call_failure that leaves a call of the module as its tolvex.Error.
void translate_failures();

} // namespace tolvex::python
