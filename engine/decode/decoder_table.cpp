// Which decoder routine each slot identifier stands for. A decoder not yet part of this build maps to
// null, and identification treats its files as not decodable: this table is the one availability check.
#include "engine/core/engine.h"

namespace tolvex {

c_tolvex_core::decoder_routine c_tolvex_core::decoder_routine_of(decoder_id id) {
    switch (id) {
        // Uncompressed and packed layouts.

        // Lossless JPEG.

        // Canon.

        // Nikon.
    case decoder_id::decode_nikon_compressed:
        return &c_tolvex_core::decode_nikon_compressed;

        // Pentax, Panasonic, Olympus, Sony.
    case decoder_id::decode_pentax_huffman:
        return &c_tolvex_core::decode_pentax_huffman;
    case decoder_id::decode_panasonic:
        return &c_tolvex_core::decode_panasonic;
    case decoder_id::decode_olympus:
        return &c_tolvex_core::decode_olympus;
    case decoder_id::decode_sony_srf:
        return &c_tolvex_core::decode_sony_srf;
    case decoder_id::decode_sony_arw:
        return &c_tolvex_core::decode_sony_arw;
    case decoder_id::decode_sony_arw2:
        return &c_tolvex_core::decode_sony_arw2;

        // Foveon.

        // Kodak and QuickTake.

        // Phase One, Hasselblad, SMaL.

    default:
        return nullptr;
    }
}

} // namespace tolvex
