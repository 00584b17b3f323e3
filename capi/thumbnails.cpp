// Embedded previews through the C interface: the stored bytes as they are, or decoded, turned upright by the
// file's orientation and reduced by area averaging, and the same reduction for any RGB picture a host has.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "capi/file_handle.h"
#include "engine/core/memory.h"
#include "platform/imaging/bitmap.h"
#include "platform/imaging/downscale.h"
#include "platform/imaging/ppm.h"

namespace {

// RGB rows of width x height from the guarded allocator, or null.
unsigned char* rgb_buffer(uint64_t width, uint64_t height) {
    // Two 32-bit sides cannot overflow the 64-bit product, but three times that product could, so
    // the 3 is passed separately as the element size. The buffer is released with std::free.
    return static_cast<unsigned char*>(tolvex::guarded_malloc(width * height, 3));
}

// The picture reduced so that its longest side is at most max_side (0: as it is); the result replaces *rgb.
int reduce(unsigned char** rgb, int* width, int* height, int max_side) {
    const tolvex::imaging::picture_size size = tolvex::imaging::downscaled_size(
        static_cast<uint32_t>(*width), static_cast<uint32_t>(*height), static_cast<uint32_t>(max_side));
    // Nothing to do: *rgb stays the same buffer, still owned by the caller.
    if (max_side == 0 || (size.width == static_cast<uint32_t>(*width) && size.height == static_cast<uint32_t>(*height)))
        return TOLVEX_OK;
    unsigned char* reduced = rgb_buffer(size.width, size.height);
    // The null test comes first so that downscale never writes through a failed allocation. On
    // either failure *rgb and the sizes are untouched, and the caller still has to free the
    // picture.
    if (!reduced ||
        !tolvex::imaging::downscale(*rgb, static_cast<uint32_t>(*width), static_cast<uint32_t>(*height),
                                    size_t(*width) * 3, reduced, size.width, size.height, size_t{size.width} * 3)) {
        std::free(reduced);
        return TOLVEX_STATUS_OUT_OF_MEMORY;
    }
    // The old picture can go only now, since downscale was reading from it.
    std::free(*rgb);
    *rgb = reduced;
    *width = static_cast<int>(size.width);
    *height = static_cast<int>(size.height);
    return TOLVEX_OK;
}

} // namespace

using namespace tolvex::capi;

extern "C" {

// Hands out the session's own pointer rather than a copy, so the caller must not free it or use it
// after tolvex_close.
int tolvex_thumbnail(tolvex_file* file, const unsigned char** bytes, size_t* size, int* kind) {
    if (bytes)
        *bytes = nullptr;
    if (size)
        *size = 0;
    if (kind)
        *kind = TOLVEX_THUMBNAIL_NONE;
    if (!file || !bytes || !size || !kind)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    const tolvex::stored_thumbnail stored = file->session.thumbnail();
    if (!stored.bytes)
        return TOLVEX_STATUS_NO_THUMBNAIL;
    *bytes = stored.bytes;
    *size = stored.size;
    *kind = static_cast<int>(stored.kind);
    return TOLVEX_OK;
}

// Decodes, turns upright, copies to a packed buffer and then reduces; the caller frees the result
// with tolvex_free. The outputs are cleared first and set only at the end, so a failure leaves
// null and zeros.
int tolvex_decode_thumbnail(tolvex_file* file, int max_side, unsigned char** rgb, int* width, int* height) {
    if (rgb)
        *rgb = nullptr;
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    // A max_side of 0 is allowed and means no reduction, whereas tolvex_downscale refuses it.
    if (!file || !rgb || !width || !height || max_side < 0)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    return guarded([&]() -> int {
        const tolvex::stored_thumbnail stored = file->session.thumbnail();
        if (!stored.bytes)
            return TOLVEX_STATUS_NO_THUMBNAIL;
        const uint64_t limit = tolvex::allocation_ceiling();
        // Every kind other than PPM goes to the JPEG decoder, the only one told max_side. Whatever
        // size comes back, reduce below settles the final one.
        std::optional<tolvex::imaging::bitmap> picture =
            stored.kind == tolvex::thumbnail_kind::ppm
                ? tolvex::imaging::decode_ppm(stored.bytes, stored.size, limit)
                : tolvex::imaging::decode_jpeg(stored.bytes, stored.size, limit, static_cast<uint32_t>(max_side));
        if (!picture)
            return static_cast<int>(stored.kind == tolvex::thumbnail_kind::ppm ? TOLVEX_STATUS_UNSUPPORTED_THUMB
                                                                               : TOLVEX_STATUS_DECODE_THUMBNAIL);
        // Kept in the handle for tolvex_describe, even if a later step here fails.
        file->decoded_thumbnail_present = picture->data_present();
        // Has to precede every use of the sides, because a quarter turn swaps them: 6000 x 4000
        // becomes 4000 x 6000.
        picture->orient(file->session.engine()->orientation);
        // The sides are cast to int below, where anything above INT32_MAX would not fit.
        if (picture->width() == 0 || picture->height() == 0 || picture->width() > INT32_MAX ||
            picture->height() > INT32_MAX)
            return TOLVEX_STATUS_UNSUPPORTED_THUMB;
        unsigned char* pixels = rgb_buffer(picture->width(), picture->height());
        if (!pixels)
            return TOLVEX_STATUS_OUT_OF_MEMORY;
        picture->copy_rgb(pixels, size_t{picture->width()} * 3);
        int w = static_cast<int>(picture->width()), h = static_cast<int>(picture->height());
        // reduce may have replaced pixels with a smaller buffer. When it fails it has left pixels
        // alone, so this is the only place that frees them.
        if (const int reduced = reduce(&pixels, &w, &h, max_side); reduced != TOLVEX_OK) {
            std::free(pixels);
            return reduced;
        }
        *rgb = pixels;
        *width = w;
        *height = h;
        return TOLVEX_OK;
    });
}

// The source stays the caller's and may have padded rows; the result is a new buffer with rows of
// exactly three bytes a pixel, for tolvex_free.
int tolvex_downscale(const unsigned char* rgb, int width, int height, size_t stride, int max_side, unsigned char** out,
                     int* out_width, int* out_height) {
    if (out)
        *out = nullptr;
    if (out_width)
        *out_width = 0;
    if (out_height)
        *out_height = 0;
    // The sign of width is tested before the stride, since a negative width would become a huge
    // size_t. A width of 800 needs a stride of at least 2400.
    if (!rgb || !out || !out_width || !out_height || width <= 0 || height <= 0 || max_side <= 0 ||
        stride < size_t(width) * 3)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    // There is no early return for a picture that is already small enough, unlike in reduce:
    // success here always gives the caller a buffer of its own.
    const tolvex::imaging::picture_size size = tolvex::imaging::downscaled_size(
        static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(max_side));
    unsigned char* reduced = rgb_buffer(size.width, size.height);
    if (!reduced)
        return TOLVEX_STATUS_OUT_OF_MEMORY;
    if (!tolvex::imaging::downscale(rgb, static_cast<uint32_t>(width), static_cast<uint32_t>(height), stride, reduced,
                                    size.width, size.height, size_t{size.width} * 3)) {
        // The outputs still hold the null and zeros set at the start, so the caller has nothing to
        // free.
        std::free(reduced);
        return TOLVEX_STATUS_OUT_OF_MEMORY;
    }
    *out = reduced;
    *out_width = static_cast<int>(size.width);
    *out_height = static_cast<int>(size.height);
    return TOLVEX_OK;
}

} // extern "C"
