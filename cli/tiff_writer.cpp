// TIFF output through libtiff: 8-bit RGB, uncompressed, in strips, little-endian on every host so that a
// picture's bytes do not depend on the machine. The library seeks back to finish its directories, so the file
// is made in memory and written out whole, which serves pipes as well as files.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cli/image_files.h"

namespace tolvex::cli {

namespace {

// The bytes libtiff writes, and where it stands in them.
struct memory_file {
    std::vector<uint8_t> bytes;
    uint64_t at = 0;
};

tmsize_t read_nothing(thandle_t, void*, tmsize_t) {
    return 0;
}

tmsize_t write_bytes(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<memory_file*>(handle);
    if (size < 0)
        return -1;
    const uint64_t end = file->at + static_cast<uint64_t>(size);
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->at, data, static_cast<size_t>(size));
    file->at = end;
    return size;
}

toff_t seek_to(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<memory_file*>(handle);
    const uint64_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
    file->at = base + offset;
    return file->at;
}

int close_nothing(thandle_t) {
    return 0;
}

toff_t size_of(thandle_t handle) {
    return static_cast<memory_file*>(handle)->bytes.size();
}

void say_nothing(const char*, const char*, va_list) {}

} // namespace

bool write_tiff(FILE* out, const byte_image& image) {
    if (image.width == 0 || image.height == 0)
        return false;
    // libtiff would print its complaints on standard error; the command reports failures itself. The handlers
    // are the library's globals, set once for every thread.
    static const bool silenced = (TIFFSetErrorHandler(say_nothing), TIFFSetWarningHandler(say_nothing), true);
    (void)silenced;
    memory_file file;
    TIFF* tiff = TIFFClientOpen("picture", "wl", &file, read_nothing, write_bytes, seek_to, close_nothing, size_of,
                                nullptr, nullptr);
    if (!tiff)
        return false;
    // Strips of about 64 KiB, as readers expect of uncompressed files.
    const uint64_t row_bytes = uint64_t{image.width} * 3;
    const auto rows_per_strip = static_cast<uint32_t>(std::clamp<uint64_t>(65536 / row_bytes, 1, image.height));
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    std::vector<uint8_t> row(static_cast<size_t>(row_bytes));
    for (uint32_t y = 0; ok && y < image.height; ++y) {
        copy_rgb_row(image, y, row.data());
        ok = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
    // Closing writes the directory; without it the file is not complete.
    ok = ok && TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    return ok && std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
}

} // namespace tolvex::cli
