// Runs one maker-container reader (chosen by the first input byte) over the rest of the input:
// CIFF heaps, Fuji directories, Phase One and X3F headers, RED, Rollei, Sinar IA, SMaL, Cine and RIFF.
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > fuzz::max_input_size)
        return 0;
    uint8_t selector = data[0];
    fuzz::inject_failure_from(data[1]);
    auto e = fuzz::engine_over(data + 2, size - 2, selector & 0x80 ? 0x4D4D : 0x4949);
    uint32_t length = static_cast<uint32_t>(size - 2);
    try {
        switch (selector % 10) {
        case 0:
            e->read_ciff_heap(selector & 0x40 ? 26 : 0, length - (selector & 0x40 ? 26 : 0));
            break;
        case 1:
            e->read_fuji_directory(selector & 0x40 ? 92 : 0);
            break;
        case 2:
            e->read_phase_one(0);
            break;
        case 3:
            e->read_foveon();
            break;
        case 4:
            e->shot_select = selector >> 5;
            e->read_red_header();
            break;
        case 5:
            e->read_rollei();
            break;
        case 6:
            e->read_sinar_ia();
            break;
        case 7:
            e->read_smal(0, length);
            break;
        case 8:
            e->shot_select = selector >> 6;
            e->read_cine();
            break;
        default:
            e->read_riff();
            break;
        }
    } catch (const RawMemException&) {
    }
    return 0;
}
