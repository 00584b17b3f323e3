// JPEG output through libjpeg-turbo: frame rows go in as they are (blue-green-red, with or without a fourth
// byte), which the library's extended colour spaces read without a converted copy.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "cli/image_files.h"

namespace tolvex::cli {

namespace {

struct error_manager {
    jpeg_error_mgr library;
    std::jmp_buf escape;
};

[[noreturn]] void leave_encoder(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<error_manager*>(cinfo->err)->escape, 1);
}

void print_nothing(j_common_ptr) {}

} // namespace

// No C++ object with a destructor lives in this frame: libjpeg reports errors by a jump back into it.
bool write_jpeg(FILE* out, const byte_image& image, int quality) {
    if (image.width == 0 || image.height == 0 || image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION)
        return false;
    jpeg_compress_struct cinfo;
    error_manager errors;
    cinfo.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = leave_encoder;
    errors.library.output_message = print_nothing;
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = image.channels;
    cinfo.in_color_space = image.channels == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.row(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return !std::ferror(out);
}

} // namespace tolvex::cli
