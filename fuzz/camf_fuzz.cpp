// Loads an arbitrary calibration block (any of its forms, chosen by its own type word) and runs the
// lookups the Foveon processing makes, with names taken from the input too.
#include <cstring>
#include <string>

#include "engine/core/memory.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A compressed block may hold eight values per input byte; small inputs keep each run short.
    if (size < 4 || size > 65536)
        return 0;
    inject_allocation_failure(0);
    const size_t name_length = data[0] % 24;
    if (size < 4 + name_length)
        return 0;
    const std::string name(reinterpret_cast<const char*>(data + 4), name_length);
    auto e = fuzz::engine_over(data + 4 + name_length, size - 4 - name_length, data[1] & 1 ? 0x4D4D : 0x4949);
    e->meta_offset = 0;
    e->meta_length = static_cast<uint32_t>(e->file->size()) + data[2];
    e->meta_buffer.reset(static_cast<uint8_t*>(guarded_calloc(e->meta_length, 1)));
    if (!e->meta_buffer)
        return 0;
    fuzz::inject_failure_from(data[3]);
    try {
        e->read_camf_data();
        uint32_t dims[3];
        e->find_camf_parameter(name.c_str(), "ColorDQ");
        e->find_camf_parameter("IncludeBlocks", name.c_str());
        e->find_camf_matrix(dims, name.c_str());
        uint32_t values[27];
        e->copy_camf_matrix(values, 27, name.c_str());
        e->copy_camf_matrix(values, 4, "KeepImageArea");
    } catch (const RawMemException&) {
    }
    return 0;
}
