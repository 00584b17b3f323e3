// Seeds for the open target from damaged files: cut at the data's start, inside the data and inside the
// preview, frames of no width or height, a header claiming far more than the file holds.
#include "fuzz/seeds/seed_registry.h"
#include "tests/support/camera_files.h"
#include "tests/support/damaged_files.h"

namespace tolvex::fuzz {
namespace {

seed_list damaged_seeds() {
    const test::laid_out_dng dng = test::dng_with_preview_last(64, 48, 32, 24);
    const std::vector<uint8_t> cr2 = test::cr2_file(64, 48);
    return {
        test::cut_at(dng.bytes, dng.data_start),
        test::cut_at(dng.bytes, (dng.data_start + dng.data_end) / 2),
        test::cut_at(dng.bytes, dng.preview_start + 200),
        test::cut_at(cr2, cr2.size() * 2 / 3),
        test::arri_header_file(0, 64),
        test::arri_header_file(64, 0),
        test::arri_header_file(60000, 60000),
    };
}

seed_generator registered("open_fuzz", damaged_seeds);

} // namespace
} // namespace tolvex::fuzz
