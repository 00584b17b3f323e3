// More seeds for the open target: camera files whose previews each extractor copies (a JPEG preview in a NEF,
// a raw-sample preview that is not extracted, Rollei 5-6-5 words, Sinar RGB bytes), each ending in a byte
// that injects no allocation failure.
#include "fuzz/seeds/seed_registry.h"
#include "tests/support/jpeg_encoder.h"
#include "tests/support/thumbnail_files.h"

namespace tolvex::fuzz {
namespace {

// The target reads the whole input as the file and its last byte as the failure selector.
std::vector<uint8_t> with_selector(std::vector<uint8_t> file) {
    file.push_back(0);
    return file;
}

seed_list open_thumbnail_seeds() {
    const std::vector<uint8_t> jpeg =
        test::encode_jpeg(test::distinct_pixels(16, 12, 3), 16, 12, test::jpeg_layout::colour, false, 75);
    return {
        with_selector(test::nef_with_preview(jpeg, 16, 12, 6)),
        with_selector(test::nef_with_preview(std::vector<uint8_t>(16 * 12 * 6, 7), 16, 12, 1, true)),
        with_selector(test::rollei_with_preview({0xF800, 0x07E0, 0x001F, 0xFFFF}, 2, 2)),
        with_selector(test::sinar_with_preview(test::distinct_pixels(4, 2, 3), 4, 2)),
    };
}

seed_generator registered("open_fuzz", open_thumbnail_seeds);

} // namespace
} // namespace tolvex::fuzz
