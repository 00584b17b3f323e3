// Seeds for the identify target: CR2, NEF and DNG files, one file per container signature and the small
// headerless sizes of the size table, each behind the byte that would pick an allocation to fail (0: none).
#include "engine/parse/camera_tables.h"
#include "fuzz/seeds/seed_registry.h"
#include "fuzz/support/fuzz_support.h"
#include "tests/support/camera_files.h"
#include "tests/support/container_builders.h"
#include "tests/support/signature_builders.h"

namespace tolvex::fuzz {
namespace {

std::vector<uint8_t> as_file(std::vector<uint8_t> bytes) {
    bytes.insert(bytes.begin(), 0);
    return bytes;
}

seed_list identify_seeds() {
    using namespace test;
    seed_list seeds;
    for (auto bytes : {contax_file(),
                       quicktake_file("qktk"),
                       quicktake_file("qktn"),
                       nokia_tagged_file(),
                       nokia_raw_file(),
                       arri_file(),
                       red_file(),
                       rollei_file(),
                       sinar_ia_file(),
                       ciff_file(),
                       riff_file(),
                       x3f_dp1_file(),
                       cine_file(3, 90, 16),
                       phase_one_header(0, {{0x108, 64}, {0x109, 48}, {0x10E, 1}, {0x10F, 200}}),
                       cr2_file(),
                       cr2_file(64, 48, endian::big),
                       nef_file(),
                       dng_file(),
                       exif_jpeg_file("Canon", "G9"),
                       raf_file(),
                       mrw_file(),
                       smal_file(6),
                       smal_file(9)})
        seeds.push_back(as_file(bytes));
    // Headerless files small enough for the fuzzer's size cap, so that the size rules and probes run.
    for (const camera_size_row& row : camera_size_table)
        if (row.file_size < max_input_size)
            seeds.push_back(as_file(std::vector<uint8_t>(row.file_size, 0)));
    return seeds;
}

seed_generator registered("identify_fuzz", identify_seeds);

} // namespace
} // namespace tolvex::fuzz
