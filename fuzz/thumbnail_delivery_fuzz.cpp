// Delivers arbitrary bytes as the stored thumbnail through GetThumbnailImage: the P6 header reader, the JPEG
// decoder with its limits, the turns and the frame filling. The first byte picks the form (bit 0: P6),
// the orientation (bits 1-3) and an allocation of the copy to fail (bits 4-7).
#include <cstdlib>
#include <cstring>
#include <new>

#include "component/tolvex3_object.h"
#include "engine/core/memory.h"
#include "fuzz/support/fuzz_support.h"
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
    tolvex3::com_ptr<ITolvex3> object;
    if (CTolvex3::create(nullptr, IID_ITolvex3, object.put_void()) != S_OK)
        return 0;
    CRawProcessor& processor = static_cast<CTolvex3*>(object.get())->processor;
    void* memory = guarded_malloc(1, sizeof(c_tolvex_core));
    if (!memory)
        return 0;
    processor.engine.reset(new (memory) c_tolvex_core);
    processor.engine->orientation = data[0] >> 1 & 7;
    processor.thumbnail_is_ppm = data[0] & 1;
    if (size > 1) {
        processor.thumbnail_bytes.reset(static_cast<uint8_t*>(guarded_malloc(size - 1, 1)));
        if (!processor.thumbnail_bytes)
            return 0;
        std::memcpy(processor.thumbnail_bytes.get(), data + 1, size - 1);
        processor.thumbnail_size = static_cast<int32_t>(size - 1);
    }
    inject_allocation_failure(data[0] >> 4 & 1);
    tolvex3::com_ptr<IUnknown> frame;
    HRESULT result = object->GetThumbnailImage(frame.put());
    inject_allocation_failure(0);
    if (SUCCEEDED(result) != static_cast<bool>(frame))
        __builtin_trap();
    return 0;
}
