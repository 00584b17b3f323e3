// Identifies arbitrary bytes as a file, as the processor does at every open: the container readers,
// the per-camera rules and probes, and the completion. The first byte picks an allocation to fail.
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > fuzz::max_input_size)
        return 0;
    fuzz::inject_failure_from(data[0]);
    auto e = fuzz::engine_over(data + 1, size - 1);
    try {
        e->identify_file();
    } catch (const RawMemException&) {
        return 0;
    }
    // What every caller relies on: an orientation, and names for any file declared decodable.
    if (e->orientation == -1 || (e->raw_image_count && (!e->make[0] || !e->model[0])))
        __builtin_trap();
    return 0;
}
