// Hasselblad's coding: a lossless-JPEG header supplies the code table, then pairs of length codes and
// their difference bits come as little-endian 32-bit words.
#include "engine/core/bit_readers.h"
#include "engine/core/engine.h"

namespace tolvex {

void c_tolvex_core::decode_hasselblad() {
    if (!raw_image)
        return;
    ljpeg_descriptor d;
    begin_data_units(raw_height);
    if (!read_ljpeg_header(d, 0) || !d.tables[0])
        return;
    const uint16_t* table = d.tables[0];
    byte_order = 0x4949;
    read_bits_msb64(-1, nullptr);
    for (int row = 0; row < raw_height; ++row, data_unit_done()) {
        uint16_t* out = raw_image.get() + static_cast<size_t>(row) * raw_width;
        // Wider than 32 bits only by damage; the reader never delivers more, so neither is more kept.
        int64_t pred[2] = {0x8000 + int64_t{decoder_flags}, 0x8000 + int64_t{decoder_flags}};
        for (int col = 0; col < raw_width; col += 2) {
            int len[2];
            for (int& l : len)
                l = static_cast<int>(read_bits_msb64(table[0], table + 1));
            for (int c = 0; c < 2; ++c) {
                int bits = len[c] < 32 ? len[c] : 32;
                int64_t diff = read_bits_msb64(bits, nullptr);
                if (bits && !(diff >> (bits - 1) & 1))
                    diff -= (int64_t{1} << bits) - 1;
                if (diff == 65535)
                    diff = -32768;
                pred[c] += diff;
                if (col + c < raw_width)
                    out[col + c] = static_cast<uint16_t>(pred[c]);
            }
        }
    }
    white_level = 0xFFFF;
}

} // namespace tolvex
