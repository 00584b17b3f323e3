// Binary PPM (P6) pictures as cameras embed them: the header read as the C runtime's scanner reads it, and the
// pixels taken where the canonical header would end, which is how the stored previews are laid out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/imaging/bitmap.h"

namespace tolvex::imaging {

// The picture of a P6 stream: refused (nullopt) when the header does not scan, when its maximum is not 255,
// when its sizes are 0, negative or beyond 32 bits, when the stream holds fewer pixel bytes than the header names,
// or when the pixels would need more than memory_limit bytes.
std::optional<bitmap> decode_ppm(const uint8_t* data, size_t size, uint64_t memory_limit);

} // namespace tolvex::imaging
