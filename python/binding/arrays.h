// NumPy arrays over pixel and sample buffers that the C interface allocated: the array owns the buffer and
// releases it with tolvex_free, so pictures reach Python without a copy.
#pragma once

#include <pybind11/numpy.h>

#include <memory>
#include <vector>

#include "tolvex3/tolvex.h"

namespace tolvex::python {

struct library_free {
    void operator()(void* p) const { tolvex_free(p); }
};
template <class T> using library_buffer = std::unique_ptr<T, library_free>;

template <class T> pybind11::array_t<T> adopt(library_buffer<T> buffer, std::vector<pybind11::ssize_t> shape) {
    pybind11::capsule owner(buffer.get(), [](void* p) { tolvex_free(p); });
    T* data = buffer.release();
    return pybind11::array_t<T>(std::move(shape), data, owner);
}

} // namespace tolvex::python
