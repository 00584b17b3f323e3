// Thumbnail delivery: the stored preview copied, decoded where it is a JPEG stream, oriented and written into
// a 32-bit frame of the host. Its codes are returned as they are, without error info.
#include "component/thumbnail_delivery.h"

#include "component/host_frame.h"
#include "component/tolvex3_object.h"
#include "engine/core/memory.h"
#include "platform/imaging/bitmap.h"
#include "platform/imaging/ppm.h"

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

} // namespace

HRESULT deliver_ppm_thumbnail(const uint8_t* bytes, int32_t size, int32_t orientation, IUnknown** out) {
    if (!out)
        return E_POINTER;
    // A preview that could not be copied is one that cannot be loaded.
    if (!bytes)
        return TOLVEX_E_LOAD_THUMBNAIL;
    std::optional<imaging::bitmap> picture =
        size > 0 ? imaging::decode_ppm(bytes, static_cast<size_t>(size), allocation_ceiling()) : std::nullopt;
    if (!picture)
        return TOLVEX_E_UNSUPPORTED_THUMB;
    if (orientation == 5)
        picture->turn(imaging::rotate_flip::rotate_270);
    else if (orientation == 6)
        picture->turn(imaging::rotate_flip::rotate_90);
    IUncompressedFrame* frame = nullptr;
    BYTE* buffer = nullptr;
    HRESULT result = new_thumbnail_frame(FRAME_COLORSPACE_BGRA32, picture->width(), picture->height(), &frame, &buffer);
    if (FAILED(result))
        return result;
    picture->copy_bgra(buffer, size_t{picture->width()} * 4);
    // The reference from creation becomes the caller's.
    *out = frame;
    return S_OK;
}

HRESULT deliver_jpeg_thumbnail(const uint8_t* bytes, int32_t size, int32_t orientation, IUnknown** out,
                               double* present) {
    if (!out)
        return E_POINTER;
    if (!bytes || size <= 0)
        return TOLVEX_E_LOAD_THUMBNAIL;
    // Hostile headers may name any size up to 65500 x 65500: the decoder refuses what the allocator would.
    std::optional<imaging::bitmap> picture =
        imaging::decode_jpeg(bytes, static_cast<size_t>(size), allocation_ceiling());
    if (!picture)
        return TOLVEX_E_DECODE_THUMBNAIL;
    if (present)
        *present = picture->data_present();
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
    const c_tolvex_core* engine = processor.file.engine();
    const int32_t orientation = engine ? engine->orientation : 0;
    thumbnail_present = processor.file.thumbnail().data_present;
    if (processor.thumbnail_is_ppm())
        return deliver_ppm_thumbnail(bytes.get(), size, orientation, piUncFrame);
    double decoded = 1;
    const HRESULT delivered = deliver_jpeg_thumbnail(bytes.get(), size, orientation, piUncFrame, &decoded);
    thumbnail_present *= decoded;
    return delivered;
}

} // namespace tolvex
