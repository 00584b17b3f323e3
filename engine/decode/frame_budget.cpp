// How large a frame a file can plausibly describe, by the density of its decoder's coding, so that a
// header claiming a huge frame over a few bytes is refused before the open allocates for it; and the
// other frames no decoder can fill.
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

// The rule: a frame is admitted when the whole file, read at its coding's densest (the fewest bytes any
// sample can take), could hold at least an eighth of it. A complete file always passes, since its frame's
// data lies inside it; a file cut short passes while it holds that much, and decodes with filler for the
// rest (for fixed-size codings, whose densest is their only density, that is an eighth of the data); a
// header that claims a huge frame over a few bytes is refused before anything is allocated for it. The
// memory an admitted frame costs stays proportional to the file: at most 8 x 64 photosites per byte.
constexpr uint64_t cut_short_allowance = 8;

uint64_t c_tolvex_core::plausible_frame_limit() const {
    if (!file)
        return UINT64_MAX;
    const density d = coding_density(*this);
    // No file an address space can map is large enough for this product to overflow.
    return file->size() * d.photosites * cut_short_allowance / d.bytes;
}

status_cause c_tolvex_core::frame_refusal() const {
    if (width == 0 || height == 0 || image_width == 0 || image_height == 0)
        return status_cause::empty_frame;
    if (!file)
        return status_cause::none;
    if (raw_data_offset >= file->size())
        return status_cause::data_missing;
    const uint64_t pixels = uint64_t{image_height} * image_width;
    const bool full_colour = cfa_pattern == 0 && colors != 1;
    const uint64_t frame = full_colour ? pixels : uint64_t{raw_height} * raw_width;
    const uint64_t limit = plausible_frame_limit();
    if (frame > limit || pixels > limit)
        return status_cause::file_too_short;
    return status_cause::none;
}

} // namespace tolvex
