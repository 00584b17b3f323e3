// JPEG streams into bitmaps through libjpeg. The library reports fatal errors by a jump back to the decode
// routine, so that routine keeps nothing with a destructor alive across the library's calls.
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <jerror.h>

#include "platform/imaging/bitmap.h"

namespace tolvex::imaging {

namespace {

// Real progressive encoders write a dozen scans or so; thousands of tiny scans would make one small stream
// cost the decoder a pass over the whole picture each.
constexpr int max_scans = 500;

struct error_manager {
    jpeg_error_mgr library;
    std::jmp_buf escape;
    // The share of the output rows decoded when the stream first ran out, 1 while it has not; and whether
    // rows are being read out yet (a progressive stream is read whole before).
    double present = 1;
    bool scanning = false;
};

[[noreturn]] void leave_decoder(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<error_manager*>(cinfo->err)->escape, 1);
}

// Warnings (damaged data) and traces are neither printed nor fatal; the one that the stream ended early
// records how far the picture had got: the rows already out of a sequential stream, the rows of blocks the
// scan being read had reached in a progressive one.
void note_message(j_common_ptr cinfo, int level) {
    auto* errors = reinterpret_cast<error_manager*>(cinfo->err);
    if (level >= 0 || errors->library.msg_code != JWRN_JPEG_EOF || errors->present < 1)
        return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (errors->scanning && d->output_height)
        errors->present = static_cast<double>(d->output_scanline) / d->output_height;
    else if (d->total_iMCU_rows)
        errors->present = static_cast<double>(d->input_iMCU_row) / d->total_iMCU_rows;
    else
        errors->present = 0;
}
void print_nothing(j_common_ptr) {}

void limit_scans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > max_scans)
        leave_decoder(cinfo);
}

struct decoded {
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    pixel_format format = pixel_format::bgr24;
    bool inverted_ink = false;
    double present = 1;
};

// The frame header alone; plain data only, as below.
bool read_dimensions(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
    jpeg_decompress_struct cinfo{};
    error_manager errors;
    cinfo.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = leave_decoder;
    errors.library.emit_message = note_message;
    errors.library.output_message = print_nothing;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    width = cinfo.image_width;
    height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Everything here is plain data, so the jump out of the library skips no destructor.
bool decode(const uint8_t* data, size_t size, uint64_t memory_limit, uint32_t cover_side, decoded& out) {
    jpeg_decompress_struct cinfo{};
    error_manager errors;
    jpeg_progress_mgr progress;
    cinfo.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = leave_decoder;
    errors.library.emit_message = note_message;
    errors.library.output_message = print_nothing;
    uint8_t* volatile pixels = nullptr;
    if (setjmp(errors.escape)) {
        std::free(pixels);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = limit_scans;
    cinfo.progress = &progress;
    cinfo.mem->max_memory_to_use = static_cast<long>(memory_limit < LONG_MAX ? memory_limit : LONG_MAX);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);

    int bpp = 0;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        out.format = pixel_format::grey8;
        bpp = 1;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo.out_color_space = JCS_EXT_BGR;
        out.format = pixel_format::bgr24;
        bpp = 3;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        out.format = pixel_format::cmyk32;
        out.inverted_ink = cinfo.saw_Adobe_marker;
        bpp = 4;
        break;
    default:
        leave_decoder(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    if (cover_side) {
        // The library scales by n / 8 while it decodes, rounding sizes up: the smallest n that still reaches
        // cover_side on the longest side saves most of the work.
        const uint64_t longest = std::max(cinfo.image_width, cinfo.image_height);
        unsigned n = 1;
        while (n < 8 && (longest * n + 7) / 8 < cover_side)
            ++n;
        cinfo.scale_num = n;
        cinfo.scale_denom = 8;
    }
    jpeg_calc_output_dimensions(&cinfo);
    // The pixel buffer is refused before anything of the picture's size is allocated.
    const uint64_t row_bytes = uint64_t{cinfo.output_width} * bpp;
    if (row_bytes == 0 || cinfo.output_height == 0 || row_bytes * cinfo.output_height > memory_limit)
        leave_decoder(reinterpret_cast<j_common_ptr>(&cinfo));
    jpeg_start_decompress(&cinfo);
    pixels = static_cast<uint8_t*>(std::malloc(row_bytes * cinfo.output_height));
    if (!pixels)
        leave_decoder(reinterpret_cast<j_common_ptr>(&cinfo));
    errors.scanning = true;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + row_bytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out.pixels = pixels;
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.present = errors.present;
    return true;
}

} // namespace

std::optional<bitmap> decode_jpeg(const uint8_t* data, size_t size, uint64_t memory_limit, uint32_t cover_side) {
    decoded d;
    if (!data || size == 0 || !decode(data, size, memory_limit, cover_side, d))
        return std::nullopt;
    bitmap picture(d.width, d.height, d.format, d.inverted_ink, d.pixels);
    picture.set_data_present(d.present);
    return picture;
}

std::optional<std::pair<uint32_t, uint32_t>> jpeg_dimensions(const uint8_t* data, size_t size) {
    uint32_t width = 0, height = 0;
    if (!data || size == 0 || size > ULONG_MAX || !read_dimensions(data, size, width, height))
        return std::nullopt;
    return std::pair{width, height};
}

} // namespace tolvex::imaging
