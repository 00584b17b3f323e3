// Frames of the host's media library, created and described the same way by every delivery (preview and
// thumbnails), so that the host always sees one order of calls.
#pragma once

#include <cstdint>

#include "tolvex3/uncompressed_frame.h"

namespace tolvex {

struct host_frame {
    IUncompressedFrame* frame = nullptr; // the creation's reference
    BYTE* buffer = nullptr;
    ULONG size = 0; // what the frame reports for its buffer
};

// Creates a frame and sets colour space, width, height, aspect (the pixel size), mode 0 and the stride of
// plane 0, then allocates height x stride bytes and reads back buffer and size, which the caller checks.
// Fails with the host's code from creation or allocation (the frame released), or with E_OUTOFMEMORY, before
// creating anything, when the sizes do not fit the frame's 32-bit fields.
HRESULT create_host_frame(ULONG color_space, uint64_t width, uint64_t height, uint64_t stride, host_frame& out);

} // namespace tolvex
