// Seeds for the primitives target: a lossless-JPEG style code description, an operation list that
// touches every reader, and a stuffed byte stream with a restart marker.
#include "fuzz/seeds/seed_registry.h"
#include "tests/support/byte_writer.h"

namespace tolvex::fuzz {
namespace {

seed_list primitives_seeds() {
    seed_list seeds;
    for (int variant = 0; variant < 2; ++variant) {
        test::byte_writer w;
        w.u8(static_cast<uint8_t>(variant)).u8(0);
        // Size prefixes are consumed from the end of the input by the provider, so the layout is
        // only approximate; the fuzzer finds its way from here.
        const uint8_t counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
        w.raw(counts, 16);
        for (int s = 0; s < 12; ++s)
            w.u8(static_cast<uint8_t>(s));
        for (int op = 0; op < 64; ++op)
            w.u8(static_cast<uint8_t>(op * 5 + variant));
        for (int i = 0; i < 256; ++i)
            w.u8(static_cast<uint8_t>(i == 100 ? 0xFF : i == 101 ? (variant ? 0xD0 : 0x00) : i * 13));
        w.u8(64).u8(28);
        seeds.push_back(w.take());
    }
    return seeds;
}

seed_generator registered("primitives_fuzz", primitives_seeds);

} // namespace
} // namespace tolvex::fuzz
