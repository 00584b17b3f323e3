// Delivery of the stored thumbnail into a 32-bit host frame: P6 images top row first, JPEG streams decoded,
// turned by the file's orientation and written bottom row first. Used by GetThumbnailImage and LoadThumbnail.
#pragma once

#include <cstdint>

#include "tolvex3/unknown.h"

namespace tolvex {

// A P6 image of size bytes into a new frame in *out (colour space 64). Orientations 5 and 6 turn it a quarter
// counter-clockwise and clockwise; every other orientation leaves it as stored.
HRESULT deliver_ppm_thumbnail(const uint8_t* bytes, int32_t size, int32_t orientation, IUnknown** out);
// A JPEG stream of size bytes into a new frame in *out (colour space 0x80000040): mirrored (1, 2), turned
// half (3) or a quarter (5 counter-clockwise, 6 clockwise) by the orientation, then written upside down.
// With present, the share of the picture the stream held (less than 1 when it ends early).
HRESULT deliver_jpeg_thumbnail(const uint8_t* bytes, int32_t size, int32_t orientation, IUnknown** out,
                               double* present = nullptr);

} // namespace tolvex
