// The calls of tolvex.File, each a translation onto the C interface: arrays made while the interpreter's lock
// is held, the library's work done without it.
#include "python/binding/file_object.h"

#include <utility>
#include <vector>

#include "python/binding/arrays.h"

namespace py = pybind11;

namespace tolvex::python {

// Opens a camera file once and then serves pictures, samples and metadata from its handle until it
// is closed. Work on the open handle goes through use(), which drops the interpreter's lock, takes
// the file's mutex and refuses a null handle. Code inside use() touches plain C++ data only;
// Python objects are built before or after it, when the interpreter's lock is held again. A failed
// status leaves as call_failure, and close() empties the handle, so later work on the file raises
// ValueError.
file_object::file_object(py::object source, bool in_memory, int threads) : source_(std::move(source)) {
    const char* path = nullptr;
    const void* bytes = nullptr;
    size_t size = 0;
    // Both are bytes objects, which cannot change while the file holds them.
    char* data = nullptr;
    py::ssize_t length = 0;
    // With a length pointer given, the call accepts zero bytes inside the data, so the path is
    // searched for them below. On failure the Python error is already set and is passed on.
    if (PyBytes_AsStringAndSize(source_.ptr(), &data, &length) != 0)
        throw py::error_already_set();
    if (in_memory) {
        bytes = data;
        size = static_cast<size_t>(length);
    } else {
        source_name_.assign(data, static_cast<size_t>(length));
        // c_str() would end at the first zero byte and name a different file.
        if (source_name_.find('\0') != std::string::npos)
            throw py::value_error("embedded null byte in the path");
        path = source_name_.c_str();
    }
    const tolvex_options options = {threads};
    int status;
    {
        py::gil_scoped_release unlocked;
        status = tolvex_open_with(path, bytes, size, &options, &handle_);
    }
    check(status);
}

file_object::~file_object() {
    tolvex_close(handle_);
}

void file_object::close() {
    {
        // The interpreter's lock goes first: waiting for the mutex with it held would stop the
        // other Python threads until a running render ends.
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> turn(mutex_);
        tolvex_close(handle_);
        handle_ = nullptr;
    }
    // Dropping the reference needs the interpreter's lock, and it comes after the handle is closed
    // because the library may read the bytes until then.
    source_ = py::none();
}

bool file_object::closed() {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> turn(mutex_);
    return handle_ == nullptr;
}

py::dict file_object::description() {
    library_buffer<char> json;
    use([&](tolvex_file* file) {
        char* text = nullptr;
        check(tolvex_describe_json(file, source_name_.empty() ? nullptr : source_name_.c_str(), &text));
        json.reset(text);
    });
    return py::module_::import("json").attr("loads")(py::str(json.get()));
}

py::array_t<uint8_t> file_object::preview(const std::optional<std::string>& settings, std::optional<int> size) {
    if (size && *size <= 0)
        throw py::value_error("size must be a positive number of pixels");
    if (settings && settings->find('\0') != std::string::npos)
        throw py::value_error("embedded null character in the settings document");
    int width = 0, height = 0;
    // The file is used twice with the mutex free in between, because the array has to be made with
    // the interpreter's lock held. If another thread closes the file in that gap, the second use
    // raises ValueError.
    use([&](tolvex_file* file) { check(tolvex_preview_size(file, &width, &height)); });
    py::array_t<uint8_t> rgb({py::ssize_t{height}, py::ssize_t{width}, py::ssize_t{3}});
    uint8_t* pixels = rgb.mutable_data();
    const size_t stride = static_cast<size_t>(width) * 3;
    use([&](tolvex_file* file) {
        check(tolvex_render_preview(file, settings ? settings->c_str() : nullptr, pixels, stride));
    });
    if (!size)
        return rgb;
    // The same reduction 'tolvex preview --size' makes.
    library_buffer<uint8_t> reduced;
    int reduced_width = 0, reduced_height = 0;
    {
        // The reduction reads the finished array and not the handle, so the file's mutex is not
        // needed.
        py::gil_scoped_release unlocked;
        unsigned char* out = nullptr;
        const int status =
            tolvex_downscale(pixels, width, height, stride, *size, &out, &reduced_width, &reduced_height);
        // Ownership is taken before the status is checked, so a throw still frees what the call
        // returned.
        reduced.reset(out);
        check(status);
    }
    return adopt(std::move(reduced), {reduced_height, reduced_width, 3});
}

py::array file_object::raw() {
    library_buffer<uint16_t> samples;
    int width = 0, height = 0, channels = 0;
    use([&](tolvex_file* file) {
        uint16_t* out = nullptr;
        const int status = tolvex_raw_samples(file, &out, &width, &height, &channels);
        samples.reset(out);
        check(status);
    });
    // One sample per pixel gives a two-dimensional array; otherwise the channels become a third
    // axis.
    if (channels == 1)
        return adopt(std::move(samples), {height, width});
    return adopt(std::move(samples), {height, width, channels});
}

py::object file_object::thumbnail() {
    std::string stored;
    bool present = true;
    use([&](tolvex_file* file) {
        const unsigned char* bytes = nullptr;
        size_t size = 0;
        int kind = 0;
        const int status = tolvex_thumbnail(file, &bytes, &size, &kind);
        present = status != TOLVEX_STATUS_NO_THUMBNAIL;
        if (present) {
            check(status);
            // Copied while the mutex is held, since another thread may close the file as soon as
            // use() ends.
            stored.assign(reinterpret_cast<const char*>(bytes), size);
        }
    });
    if (!present)
        return py::none();
    return py::bytes(stored);
}

py::object file_object::thumbnail_image(int max_side) {
    if (max_side < 0)
        throw py::value_error("max_side must be 0 (as stored) or a positive number of pixels");
    library_buffer<uint8_t> rgb;
    int width = 0, height = 0;
    bool present = true;
    use([&](tolvex_file* file) {
        unsigned char* out = nullptr;
        const int status = tolvex_decode_thumbnail(file, max_side, &out, &width, &height);
        rgb.reset(out);
        present = status != TOLVEX_STATUS_NO_THUMBNAIL;
        if (present)
            check(status);
    });
    if (!present)
        return py::none();
    return adopt(std::move(rgb), {height, width, 3});
}

py::list file_object::ifds() {
    std::vector<tolvex_ifd> copied;
    use([&](tolvex_file* file) {
        const tolvex_ifd* records = nullptr;
        size_t count = 0;
        check(tolvex_ifds(file, &records, &count));
        copied.assign(records, records + count);
    });
    py::list out;
    for (const tolvex_ifd& r : copied)
        out.append(py::make_tuple(r.tag, r.base, r.offset));
    return out;
}

} // namespace tolvex::python
