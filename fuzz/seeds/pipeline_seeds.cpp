// Seeds for the pipeline target: a small Bayer frame with margins, a diagonal layout and a one-colour
// frame, each followed by a ramp of samples.
#include "fuzz/seeds/seed_registry.h"
#include "tests/support/byte_writer.h"

namespace tolvex::fuzz {
namespace {

seed_list pipeline_seeds() {
    seed_list seeds;
    for (int variant = 0; variant < 3; ++variant) {
        test::byte_writer w;
        // Leading bytes pick the geometry; the provider takes the range values from the end, so the
        // samples come first and the fuzzer rearranges from there.
        for (int i = 0; i < 2048; ++i)
            w.u16(static_cast<uint16_t>(variant == 2 ? 4000 - i : 100 + (i * 37) % 3000));
        const uint8_t geometry[] = {40, 48, 36, 44, 2, 4, uint8_t(variant == 0), uint8_t(variant == 1), 20, 0};
        w.raw(geometry, sizeof geometry);
        seeds.push_back(w.take());
    }
    return seeds;
}

seed_generator registered("pipeline_fuzz", pipeline_seeds);

} // namespace
} // namespace tolvex::fuzz
