// How large a frame a file can plausibly describe, by the density of its decoder's coding, so that a
// header claiming a huge frame over a few bytes is refused before the open allocates for it.
#include <algorithm>

#include "engine/core/engine.h"

namespace tolvex {

namespace {

// Photosites per file byte, as a fraction: what the coding needs at the least per sample.
struct density {
    uint64_t photosites;
    uint64_t bytes;
};

// Codings of variable-length codes: every sample costs at least one bit.
constexpr density one_bit_per_sample{8, 1};
// Codings that can describe runs, or less than a bit per sample (run tokens, adaptive arithmetic
// coding, a code tree that may be a single leaf): real files stay far below this.
constexpr density run_coding{64, 1};

density coding_density(const c_tolvex_core& e) {
    const uint64_t bits = static_cast<uint64_t>(std::clamp(e.bits_per_sample, 1, 32));
    switch (e.raw_decoder) {
    case decoder_id::decode_unpacked:
    case decoder_id::decode_phase_one:
    case decoder_id::decode_sony_srf:
    case decoder_id::decode_leaf_hdr:
    case decoder_id::decode_sinar_4shot:
        return {1, 2};
    case decoder_id::decode_imacon_full:
        return {1, 6};
    case decoder_id::decode_eight_bit:
    case decoder_id::decode_kodak_dc120:
    case decoder_id::decode_kodak_c603:
    case decoder_id::decode_canon_600:
        return {1, 1};
    case decoder_id::decode_nokia_10bit:
    case decoder_id::decode_rollei:
        return {4, 5};
    case decoder_id::decode_minolta_rd175:
        return {2, 1}; // rows are doubled from their stored halves
    case decoder_id::decode_packed:
        // raw_width counts bytes for narrow samples, so a row holds at most one photosite per byte.
        return {8, std::min<uint64_t>(bits, 8)};
    case decoder_id::decode_dng_packed:
        return {8, bits * static_cast<uint64_t>(std::clamp(e.tiff_samples, 1, 4))};
    case decoder_id::decode_kodak_65000:
    case decoder_id::decode_kodak_ycbcr:
    case decoder_id::decode_kodak_rgb:
        return {2, 1}; // a four-bit length for every value
    case decoder_id::decode_kodak_radc:
    case decoder_id::decode_smal_v6:
    case decoder_id::decode_smal_v9:
    case decoder_id::decode_foveon_sd:
        return run_coding;
    default:
        return one_bit_per_sample;
    }
}

} // namespace

uint64_t c_tolvex_core::plausible_frame_limit() const {
    if (!file)
        return UINT64_MAX;
    const density d = coding_density(*this);
    return file->size() * d.photosites / d.bytes;
}

} // namespace tolvex
