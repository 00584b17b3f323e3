// Runs the TIFF walk and the raw-directory choice over arbitrary bytes as identification meets a file,
// under the maker names that switch maker-specific rules on; also the JPEG walk and MRW blocks as entry points.
#include <cstring>

#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > fuzz::max_input_size)
        return 0;
    // Selector: bits 0-3 the maker, bit 4 the model with SubIFD rules, bits 5-6 the entry point (TIFF walk,
    // JPEG walk, MRW blocks), bit 7 the
    // white-balance option that changes the Leaf matrix rule.
    const uint8_t selector = data[0];
    fuzz::inject_failure_from(data[1]);
    auto e = fuzz::engine_over(data + 2, size - 2);
    static const char* const makers[16] = {"",         "NIKON CORPORATION",
                                           "Canon",    "PENTAX Corporation",
                                           "KONICA",   "SAMSUNG",
                                           "EASTMAN",  "OLYMPUS",
                                           "Nokia",    "SONY",
                                           "Leaf",     "Imacon",
                                           "Minolta",  "Panasonic",
                                           "FUJIFILM", "KODAK"};
    std::strcpy(e->make, makers[selector & 15]);
    if (selector & 0x10)
        std::strcpy(e->model, "DSLR-A100");
    e->raw_image_count = 1;
    e->colors = 3;
    e->cfa_pattern = 0xFFFFFFFF;
    e->use_camera_wb = selector >> 7;
    e->raw_data_offset = 0xFFFFFFFF;
    try {
        switch (selector >> 5 & 3) {
        case 1:
            e->read_jpeg_container(0);
            break;
        case 2:
            e->read_mrw_blocks(0);
            e->select_raw_directory();
            break;
        default:
            if (e->read_tiff_file(0))
                e->select_raw_directory();
            break;
        }
    } catch (const RawMemException&) {
    }
    return 0;
}
