// The extension tolvex._tolvex: tolvex.open and the tolvex.File it returns, bound to the C interface; the
// package's __init__ gives them their public names beside the exceptions.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>

#include "python/binding/failures.h"
#include "python/binding/file_object.h"

namespace py = pybind11;
using tolvex::python::file_object;

namespace {

// Sorts what Python passes to open() into a path or a block of bytes and builds the file object
// from it, which opens the file in its constructor. Importing the module installs the exception
// translation, then binds the class and the two module functions. A call_failure thrown anywhere
// below a bound call therefore reaches Python as one of the package's exceptions, while wrong
// arguments are refused here with ValueError or TypeError.
std::unique_ptr<file_object> open_source(const py::object& source, int threads) {
    if (threads < 0)
        throw py::value_error("threads must be 0 (every processor) or a positive number");
    const py::module_ os = py::module_::import("os");
    // Text and path objects both become bytes through os.fsencode, which also calls __fspath__, so
    // the file object sees one form of path.
    if (py::isinstance<py::str>(source) || py::isinstance(source, os.attr("PathLike")))
        return std::make_unique<file_object>(os.attr("fsencode")(source), false, threads);
    // Bytes are the contents of a file and not its name: open(b"scene.dng") tries to identify
    // those nine characters as a camera file. No copy is needed, as a bytes object cannot change.
    if (py::isinstance<py::bytes>(source))
        return std::make_unique<file_object>(source, true, threads);
    if (PyObject_CheckBuffer(source.ptr())) {
        // A buffer that may change is copied: the library reads the bytes until the file is closed.
        auto copy = py::reinterpret_steal<py::object>(PyBytes_FromObject(source.ptr()));
        // A failed conversion returns null with the Python error already set, for example when
        // memory runs out.
        if (!copy)
            throw py::error_already_set();
        return std::make_unique<file_object>(copy, true, threads);
    }
    throw py::type_error("tolvex.open() takes a path or the bytes of a file");
}

// The library's table is only read and not freed; the names are copied into new Python strings.
py::tuple camera_file_extensions() {
    const char* const* extensions = nullptr;
    size_t count = 0;
    tolvex::python::check(tolvex_camera_file_extensions(&extensions, &count));
    py::tuple names(count);
    for (size_t i = 0; i < count; ++i)
        names[i] = py::str(extensions[i]);
    return names;
}

} // namespace

PYBIND11_MODULE(_tolvex, m) {
    tolvex::python::translate_failures();

    py::class_<file_object> file(m, "File", R"(An open camera raw file, from tolvex.open().

Use it as a context manager or call close(). Decoding and rendering let other Python threads run, so
threads render different files in parallel; threads that share one file take turns.)");
    // Makes the class show as tolvex.File instead of under the extension module's own name.
    file.attr("__module__") = "tolvex";
    // The getter runs on each access, so reading the property twice describes the file twice and
    // gives two separate dicts.
    file.def_property_readonly("description", &file_object::description,
                               R"(What identification found: a dict with the keys of one object of 'tolvex info --json'.

SourceFile (the path as given; absent for bytes), FileType, Make, Model, ImageWidth and the others; values
the file does not hold are left out. ImageDataPresent, the share of its image data a file cut short holds,
is known once the file is decoded (by preview(), as 'tolvex info' decodes it).)")
        .def("preview", &file_object::preview, py::arg("settings") = py::none(), py::arg("size") = py::none(),
             R"(The upright preview as a uint8 array of shape (height, width, 3), RGB.

settings: a settings document as text, as 'tolvex settings' writes it, applied over the file's defaults.
size: the longest side, reduced by area averaging as 'tolvex preview --size' reduces it.)")
        .def("raw", &file_object::raw,
             R"(The decoder's samples before any other stage, as 'tolvex dump' writes them.

A uint16 array of shape (raw_height, raw_width) for a file with a colour-filter array; otherwise the
decoder's full-colour image, of shape (height, width, 4). The file is decoded again for it.)")
        .def("thumbnail", &file_object::thumbnail,
             "The embedded preview as stored in the file (JPEG or binary PPM bytes), or None when it has none.")
        .def("thumbnail_image", &file_object::thumbnail_image, py::arg("max_side") = 0,
             R"(The embedded preview decoded and turned upright, as a uint8 array (height, width, 3), or None.

max_side: the longest side at most (area averaging); 0 keeps the stored size.)")
        .def("ifds", &file_object::ifds,
             "The TIFF directories the parsers entered, in order, as (tag, base offset, offset) tuples.")
        .def("close", &file_object::close, "Releases the file. Arrays already returned stay valid.")
        .def_property_readonly("closed", &file_object::closed, "True once close() was called.")
        .def("__repr__",
             [](file_object& self) {
                 // fsdecode reverses the encoding done at open, and __repr__ adds the quotes: a
                 // path a.dng prints as <tolvex.File 'a.dng'>.
                 const py::object name =
                     self.source_name().empty()
                         ? py::str("from bytes")
                         : py::module_::import("os").attr("fsdecode")(py::bytes(self.source_name())).attr("__repr__")();
                 // closed() takes the file's mutex, so printing a file waits while another thread
                 // renders from it.
                 return py::str("<tolvex.File {}{}>").format(name, self.closed() ? ", closed" : "");
             })
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](file_object& self, const py::args&) { self.close(); });

    m.def("camera_file_extensions", &camera_file_extensions,
          R"(The file-name extensions of the camera files the library reads, lower case, without the dot.

Names that ordinary pictures use too (jpg, tif) are not among them: 'tolvex preview -r' walks folders by
this list.)");
    // kw_only makes threads a named argument: open(path, threads=1) works and open(path, 1) raises
    // TypeError.
    m.def("open", &open_source, py::arg("source"), py::kw_only(), py::arg("threads") = 0,
          R"(Opens and identifies a camera raw file; the samples are decoded when a picture is first asked for.

source: a path (str or os.PathLike) or the file's bytes (bytes or any buffer).
threads: threads one file's work may use: 0 every processor, 1 the calling thread only.
Raises tolvex.CannotOpen, NotRawFile, UnsupportedFormat, DamagedFile, or tolvex.Error for other failures.)");
}
