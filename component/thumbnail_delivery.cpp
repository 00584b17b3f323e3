// Thumbnail delivery: the stored preview copied, decoded where it is a JPEG stream, oriented and written into
// a 32-bit frame of the host. Its codes are returned as they are, without error info.
#include "component/thumbnail_delivery.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "component/host_frame.h"
#include "component/tolvex3_object.h"
#include "engine/core/memory.h"
#include "platform/imaging/bitmap.h"

namespace tolvex {

namespace {

// A frame of width x height pixels of four bytes with a buffer of exactly that size and plane 0 at it.
HRESULT new_thumbnail_frame(ULONG color_space, uint64_t width, uint64_t height, IUncompressedFrame** frame,
                            BYTE** buffer) {
    host_frame created;
    HRESULT result = create_host_frame(color_space, width, height, width * 4, created);
    if (FAILED(result))
        return result;
    if (!created.buffer || created.size != width * height * 4) {
        created.frame->Release();
        return TOLVEX_E_MEMORY_MANIPULATION;
    }
    created.frame->put_Plane(0, created.buffer);
    *frame = created.frame;
    *buffer = created.buffer;
    return S_OK;
}

// Reads the header as the pattern "P6\n%d %d\n%d\n" of the C runtime's scanner: each white-space directive
// skips any white space, each field skips white space and reads a signed decimal. Fields beyond 32 bits are
// refused rather than wrapped.
class ppm_header_scanner {
  public:
    ppm_header_scanner(const uint8_t* bytes, size_t size) : at_(bytes), end_(bytes + size) {}

    bool scan(int32_t& width, int32_t& height, int32_t& maximum) {
        return literal('P') && literal('6') && field(width) && field(height) && field(maximum);
    }

  private:
    // White space as the C locale knows it, whatever locale the host set.
    static bool is_space(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
    bool literal(char c) {
        if (at_ == end_ || *at_ != c)
            return false;
        ++at_;
        return true;
    }
    bool field(int32_t& value) {
        while (at_ != end_ && is_space(*at_))
            ++at_;
        const bool negative = at_ != end_ && *at_ == '-';
        if (at_ != end_ && (*at_ == '-' || *at_ == '+'))
            ++at_;
        if (at_ == end_ || !is_digit(*at_))
            return false;
        int64_t v = 0;
        for (; at_ != end_ && is_digit(*at_); ++at_) {
            v = v * 10 + (*at_ - '0');
            if (v > int64_t{INT32_MAX} + 1)
                return false;
        }
        v = negative ? -v : v;
        if (v > INT32_MAX)
            return false;
        value = static_cast<int32_t>(v);
        return true;
    }

    const uint8_t* at_;
    const uint8_t* end_;
};

} // namespace

HRESULT deliver_ppm_thumbnail(const uint8_t* bytes, int32_t size, int32_t orientation, IUnknown** out) {
    if (!out)
        return E_POINTER;
    // A preview that could not be copied is one that cannot be loaded.
    if (!bytes)
        return TOLVEX_E_LOAD_THUMBNAIL;
    int32_t w = 0, h = 0, maximum = 0;
    if (size < 12 || !ppm_header_scanner(bytes, static_cast<size_t>(size)).scan(w, h, maximum))
        return TOLVEX_E_UNSUPPORTED_THUMB;
    // The pixels start where the canonical form of the header would end, whatever form the header has.
    char canonical[64];
    const int header_length = std::snprintf(canonical, sizeof canonical, "P6\n%d %d\n%d\n", w, h, maximum);
    const int64_t pixel_bytes = int64_t{size} - header_length;
    if (maximum != 255 || w < 0 || h < 0 || pixel_bytes < int64_t{w} * h * 3)
        return TOLVEX_E_UNSUPPORTED_THUMB;

    const bool rotated = orientation == 5 || orientation == 6;
    IUncompressedFrame* frame = nullptr;
    BYTE* buffer = nullptr;
    HRESULT result = new_thumbnail_frame(FRAME_COLORSPACE_BGRA32, rotated ? h : w, rotated ? w : h, &frame, &buffer);
    if (FAILED(result))
        return result;
    const uint8_t* in = bytes + header_length;
    const size_t width = static_cast<size_t>(w), height = static_cast<size_t>(h);
    for (size_t i = 0; i < height; ++i)
        for (size_t j = 0; j < width; ++j, in += 3) {
            const size_t at = orientation == 6   ? j * height + (height - 1 - i)
                              : orientation == 5 ? (width - 1 - j) * height + i
                                                 : i * width + j;
            uint8_t* pixel = buffer + at * 4;
            pixel[0] = in[2];
            pixel[1] = in[1];
            pixel[2] = in[0];
            pixel[3] = 255;
        }
    // The reference from creation becomes the caller's.
    *out = frame;
    return S_OK;
}

HRESULT deliver_jpeg_thumbnail(const uint8_t* bytes, int32_t size, int32_t orientation, IUnknown** out) {
    if (!out)
        return E_POINTER;
    if (!bytes || size <= 0)
        return TOLVEX_E_LOAD_THUMBNAIL;
    // Hostile headers may name any size up to 65500 x 65500: the decoder refuses what the allocator would.
    std::optional<imaging::bitmap> picture =
        imaging::decode_jpeg(bytes, static_cast<size_t>(size), allocation_ceiling());
    if (!picture)
        return TOLVEX_E_DECODE_THUMBNAIL;
    switch (orientation) {
    case 1:
        picture->turn(imaging::rotate_flip::mirror_horizontal);
        break;
    case 2:
        picture->turn(imaging::rotate_flip::mirror_vertical);
        break;
    case 3:
        picture->turn(imaging::rotate_flip::rotate_180);
        break;
    case 5:
        picture->turn(imaging::rotate_flip::rotate_270);
        break;
    case 6:
        picture->turn(imaging::rotate_flip::rotate_90);
        break;
    default:
        break;
    }
    IUncompressedFrame* frame = nullptr;
    BYTE* buffer = nullptr;
    HRESULT result =
        new_thumbnail_frame(FRAME_COLORSPACE_BGRA32_BOTTOM_UP, picture->width(), picture->height(), &frame, &buffer);
    if (FAILED(result))
        return result;
    // This colour space keeps the bottom row first.
    picture->turn(imaging::rotate_flip::mirror_vertical);
    picture->copy_bgra(buffer, size_t{picture->width()} * 4);
    *out = frame;
    return S_OK;
}

HRESULT CTolvex3::GetThumbnailImage(IUnknown** piUncFrame) {
    if (!piUncFrame)
        return E_POINTER;
    *piUncFrame = nullptr;
    owned_buffer<uint8_t[]> bytes;
    int32_t size = 0;
    if (FAILED(processor.copy_thumbnail_bytes(&bytes, &size)))
        return E_FAIL;
    // The orientation is the file's as identification left it; with no file there is no preview either.
    const int32_t orientation = processor.engine ? processor.engine->orientation : 0;
    if (processor.thumbnail_is_ppm)
        return deliver_ppm_thumbnail(bytes.get(), size, orientation, piUncFrame);
    return deliver_jpeg_thumbnail(bytes.get(), size, orientation, piUncFrame);
}

} // namespace tolvex
