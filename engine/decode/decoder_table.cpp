// Which decoder routine each slot identifier stands for. Only the Kodak thumbnail coding, which nothing
// decodes, maps to null; the processor calls decoders through this table alone.
#include "engine/core/engine.h"

namespace tolvex {

// Turns a slot identifier into a pointer to the member function that decodes that layout, through
// a single switch that reads and changes no state of the core. The pointer is not bound to an
// object: the caller applies it to a core, and the routine then works on that object's own fields.
// An identifier without a case gives null, so a caller has to test the result before calling
// through it.
c_tolvex_core::decoder_routine c_tolvex_core::decoder_routine_of(decoder_id id) {
    // Cases match by enumerator, not by position, so the groups can be reordered freely, and a
    // second case for the same value does not compile.
    switch (id) {
        // Uncompressed and packed layouts.
    case decoder_id::decode_none:
        // This is a real routine and not null, so a null test on the result does not catch this
        // identifier.
        return &c_tolvex_core::decode_none;
    case decoder_id::decode_unpacked:
        return &c_tolvex_core::decode_unpacked;
    case decoder_id::decode_packed:
        return &c_tolvex_core::decode_packed;
    case decoder_id::decode_eight_bit:
        return &c_tolvex_core::decode_eight_bit;
    case decoder_id::decode_nokia_10bit:
        return &c_tolvex_core::decode_nokia_10bit;
    case decoder_id::decode_dng_packed:
        return &c_tolvex_core::decode_dng_packed;
    case decoder_id::decode_leaf_hdr:
        return &c_tolvex_core::decode_leaf_hdr;
    case decoder_id::decode_sinar_4shot:
        return &c_tolvex_core::decode_sinar_4shot;
    case decoder_id::decode_imacon_full:
        return &c_tolvex_core::decode_imacon_full;
    case decoder_id::decode_rollei:
        return &c_tolvex_core::decode_rollei;
    case decoder_id::decode_phase_one:
        return &c_tolvex_core::decode_phase_one;
    case decoder_id::decode_kodak_dc120:
        return &c_tolvex_core::decode_kodak_dc120;
    case decoder_id::decode_minolta_rd175:
        return &c_tolvex_core::decode_minolta_rd175;

        // Lossless JPEG.
    case decoder_id::decode_lossless_jpeg:
        return &c_tolvex_core::decode_lossless_jpeg;
    case decoder_id::decode_canon_sraw:
        // Unlike decode_canon_600, which fills raw_image, this one writes three channels per pixel
        // into image and returns without decoding if that is not allocated.
        return &c_tolvex_core::decode_canon_sraw;
    case decoder_id::decode_dng_lossless:
        return &c_tolvex_core::decode_dng_lossless;

        // Canon.
    case decoder_id::decode_canon_crw:
        return &c_tolvex_core::decode_canon_crw;
    case decoder_id::decode_canon_600:
        // Only unpacks the rows into raw_image; the black level, gains and matrix are left to
        // finish_canon_600, which this table does not hand out.
        return &c_tolvex_core::decode_canon_600;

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
    case decoder_id::decode_foveon_sd:
        return &c_tolvex_core::decode_foveon_sd;
    case decoder_id::decode_foveon_dp:
        return &c_tolvex_core::decode_foveon_dp;

        // Kodak and QuickTake.
    case decoder_id::decode_quicktake_100:
        return &c_tolvex_core::decode_quicktake_100;
    case decoder_id::decode_kodak_radc:
        return &c_tolvex_core::decode_kodak_radc;
    case decoder_id::decode_kodak_c603:
        return &c_tolvex_core::decode_kodak_c603;
    case decoder_id::decode_kodak_65000:
        return &c_tolvex_core::decode_kodak_65000;
    case decoder_id::decode_kodak_ycbcr:
        return &c_tolvex_core::decode_kodak_ycbcr;
    case decoder_id::decode_kodak_rgb:
        return &c_tolvex_core::decode_kodak_rgb;
    case decoder_id::decode_kodak_262:
        return &c_tolvex_core::decode_kodak_262;

        // Phase One, Hasselblad, SMaL.
    case decoder_id::decode_phase_one_compressed:
        // A separate identifier from decode_phase_one above. The routines share one pointer type,
        // so the compiler accepts a case that returns the wrong one.
        return &c_tolvex_core::decode_phase_one_compressed;
    case decoder_id::decode_hasselblad:
        return &c_tolvex_core::decode_hasselblad;
    case decoder_id::decode_smal_v6:
        return &c_tolvex_core::decode_smal_v6;
    case decoder_id::decode_smal_v9:
        return &c_tolvex_core::decode_smal_v9;

    default:
        // Also reached by a value cast from outside the enumeration. A new enumerator without a
        // case ends here at run time, and calling through the null member pointer is undefined.
        return nullptr;
    }
}

} // namespace tolvex
