// The directory of a Fuji RAF file: frame sizes, the 45-degree sensor layout flags and white balance.
// Records are length-prefixed, so each is read from its own start and skipped by its length.
#include "engine/core/engine.h"

namespace tolvex {

void c_tolvex_core::read_fuji_directory(uint32_t offset) {
    seek_file(offset);
    uint32_t count = read_u32();
    if (count > 255)
        return;
    while (count--) {
        uint16_t tag = read_u16();
        uint16_t len = read_u16();
        int64_t start = tell_file();
        if (tag == 0x100) {
            raw_height = read_u16();
            raw_width = read_u16();
        } else if (tag == 0x121) {
            height = read_u16();
            width = read_u16();
            if (width == 4284)
                width = 4287;
        } else if (tag == 0x130) {
            // A byte past the end reads as the 0xFF filler, never as -1 (which would shift by -1 below).
            fuji_layout = static_cast<uint8_t>(get_byte()) >> 7;
            fuji_diagonal_width = !(static_cast<uint8_t>(get_byte()) & 8);
        } else if (tag == 0x2FF0) {
            for (int i : {1, 0, 3, 2})
                camera_multipliers[i] = read_u16();
        } else if (tag == 0xC000) {
            uint16_t saved_order = byte_order;
            byte_order = 0x4949;
            uint32_t w = read_u32();
            if (w > 10000)
                w = read_u32();
            width = static_cast<uint16_t>(w);
            height = static_cast<uint16_t>(read_u32());
            byte_order = saved_order;
        }
        seek_file(start + len);
    }
    height <<= fuji_layout;
    width >>= fuji_layout;
}

} // namespace tolvex
