// Seeds for the open target: a first byte that injects no allocation failure, then small files the builders
// make (a TIFF with a maker, model and raw strip, and a JPEG start), so the fuzzer starts inside identification.
#include "fuzz/seeds/seed_registry.h"
#include "tests/support/tiff_builder.h"

namespace tolvex::fuzz {
namespace {

std::vector<uint8_t> with_selector(std::vector<uint8_t> file) {
    file.insert(file.begin(), 0);
    return file;
}

seed_list open_seeds() {
    test::tiff_ifd raw;
    raw.add_image(16, 8, 16, 1, 1).add_strip(std::vector<uint8_t>(16 * 8 * 2, 0x40));
    test::tiff_ifd first;
    first.add_ascii(271, "Maker").add_ascii(272, "Model 1").add_directories(330, {raw});
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD9};
    return {with_selector(test::tiff_file(first, test::endian::little)),
            with_selector(test::tiff_file(first, test::endian::big)), with_selector(jpeg)};
}

seed_generator registered("open_fuzz", open_seeds);

} // namespace
} // namespace tolvex::fuzz
