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
    // What callers rely on: an orientation always, and a model name for any named camera file other
    // than DNG (the processor refuses a file without a maker before it looks at the count).
    bool unnamed_model = e->raw_image_count && e->make[0] && !e->dng_version && !e->model[0];
    if (e->orientation == -1 || unnamed_model)
        __builtin_trap();
    return 0;
}
