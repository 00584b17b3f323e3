// tolvex.File: one open camera file behind the C interface. Every call that decodes, renders or reads lets go
// of the interpreter's lock, and a lock of the file's own keeps threads that share one file taking turns.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <mutex>
#include <optional>
#include <string>

#include "python/binding/failures.h"
#include "tolvex3/tolvex.h"

namespace tolvex::python {

class file_object {
  public:
    // source is the path (as bytes of the file system's encoding) or the file's bytes, which the object keeps.
    file_object(pybind11::object source, bool in_memory, int threads);
    ~file_object();
    file_object(const file_object&) = delete;
    file_object& operator=(const file_object&) = delete;

    // What 'tolvex info --json' shows of the file, the same object from the same call.
    pybind11::dict description();
    pybind11::array_t<uint8_t> preview(const std::optional<std::string>& settings, std::optional<int> size);
    pybind11::array raw();
    pybind11::object thumbnail();
    pybind11::object thumbnail_image(int max_side);
    pybind11::list ifds();
    void close();
    bool closed();
    // The path as given, in the file system's encoding; empty for bytes in memory.
    const std::string& source_name() const { return source_name_; }

  private:
    // Runs body(handle) without the interpreter's lock and with the file's own; a closed file raises ValueError.
    template <class F> void use(F&& body) {
        pybind11::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> turn(mutex_);
        if (!handle_)
            throw pybind11::value_error("I/O operation on closed file");
        body(handle_);
    }

    std::mutex mutex_;
    tolvex_file* handle_ = nullptr;
    pybind11::object source_;
    std::string source_name_;
};

} // namespace tolvex::python
