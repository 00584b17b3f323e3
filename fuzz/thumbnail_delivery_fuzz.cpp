// Delivers arbitrary bytes as the stored thumbnail: the P6 header reader, the JPEG decoder with its limits, the
// turns and the frame filling. The first byte picks the form (bit 0: P6), the orientation (bits 1-3) and an
// allocation of the delivery to fail (bit 4). JPEG bytes also go through the header reader that describes a
// thumbnail's size.
#include <cstdlib>

#include "component/thumbnail_delivery.h"
#include "engine/core/memory.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/imaging/bitmap.h"
#include "tests/support/frame_host.h"
#include "tolvex3/com_ptr.h"

using namespace tolvex;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Small pictures explore as much as large ones and faster; 16 MiB still holds a 2000 x 2000 colour JPEG.
    setenv("TOLVEX_MAX_ALLOCATION", "16777216", 1);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    static test::in_process_frames frames;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > fuzz::max_input_size)
        return 0;
    const int32_t orientation = data[0] >> 1 & 7;
    const uint8_t* bytes = size > 1 ? data + 1 : nullptr;
    const auto length = static_cast<int32_t>(size - 1);
    inject_allocation_failure(data[0] >> 4 & 1);
    tolvex3::com_ptr<IUnknown> frame;
    const HRESULT result = data[0] & 1 ? deliver_ppm_thumbnail(bytes, length, orientation, frame.put())
                                       : deliver_jpeg_thumbnail(bytes, length, orientation, frame.put());
    inject_allocation_failure(0);
    if (SUCCEEDED(result) != static_cast<bool>(frame))
        __builtin_trap();
    if (!(data[0] & 1) && bytes)
        (void)imaging::jpeg_dimensions(bytes, size - 1);
    return 0;
}
