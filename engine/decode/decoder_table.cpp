// Which decoder routine each slot identifier stands for. A decoder not yet part of this build maps to
// null, and identification treats its files as not decodable: this table is the one availability check.
#include "engine/core/engine.h"

namespace tolvex {

c_tolvex_core::decoder_routine c_tolvex_core::decoder_routine_of(decoder_id id) {
    switch (id) {
        // Uncompressed and packed layouts.

        // Lossless JPEG.
    case decoder_id::decode_lossless_jpeg:
        return &c_tolvex_core::decode_lossless_jpeg;

        // Canon.

        // Nikon.

        // Pentax, Panasonic, Olympus, Sony.

        // Foveon.

        // Kodak and QuickTake.

        // Phase One, Hasselblad, SMaL.

    default:
        return nullptr;
    }
}

} // namespace tolvex
