// Seeds for the open target: the small camera files of the test builders, each a whole file that
// identification accepts and a decoder of this build reads.
#include "fuzz/seeds/seed_registry.h"
#include "tests/support/camera_files.h"

namespace tolvex::fuzz {
namespace {

seed_list open_seeds() {
    return {test::cr2_file(), test::cr2_file(64, 48, test::endian::big),
            test::dng_file(), test::nef_file(),
            test::raf_file(), test::mrw_file()};
}

seed_generator registered("open_fuzz", open_seeds);

} // namespace
} // namespace tolvex::fuzz
