// Sony's sample codings: the encrypted 16-bit SRF samples, the column-wise ARW differences and the
// 16-pixel ARW2 blocks, with the key stream that also hides the private area of SR2 files.
#include "engine/core/engine.h"

namespace tolvex {

// The multiplier 48828125 (5^11) is the one under which the private areas of real files decrypt
// into valid directories.
void c_tolvex_core::apply_sony_keystream(uint32_t* words, int count, int start, uint32_t key) {
    uint32_t* pad = sony_pad;
    if (start) {
        for (int k = 0; k < 4; ++k)
            pad[k] = key = key * 48828125u + 1;
        pad[3] = pad[3] << 1 | (pad[0] ^ pad[2]) >> 31;
        for (int k = 4; k < 127; ++k)
            pad[k] = (pad[k - 4] ^ pad[k - 2]) << 1 | (pad[k - 3] ^ pad[k - 1]) >> 31;
        sony_pad_index = 127;
    }
    // The data bytes are a big-endian number whatever the host, so the pad word is XORed in that order.
    bool big_endian_host = host_is_big_endian();
    uint32_t p = sony_pad_index;
    for (int i = 0; i < count; ++i, ++p) {
        uint32_t value = pad[p & 127] = pad[(p + 1) & 127] ^ pad[(p + 65) & 127];
        words[i] ^= big_endian_host ? value : __builtin_bswap32(value);
    }
    sony_pad_index = p;
}

} // namespace tolvex
