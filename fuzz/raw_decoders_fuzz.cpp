// Drives the decoders of uncompressed and bit-packed data over arbitrary bytes. A 32-byte prefix picks
// the decoder and sets the engine (capped frame and picture, margins, sample width, flag word, tiling,
// filter array, byte order, data offset, Phase One key); the rest is the file.
#include <algorithm>
#include <cstring>

#include "engine/core/memory.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

namespace {

constexpr size_t prefix_size = 32;
// Frames of a quarter megapixel at most, as wide as the fixed-width layouts (1534 and 848 columns).
constexpr uint64_t max_photosites = 1 << 18;

// Curves copied in whole: a loop per input would cost more than most decodes.
struct curves {
    uint16_t identity[0x10000], quarter[0x10000];
    curves() {
        for (uint32_t i = 0; i < 0x10000; ++i) {
            identity[i] = static_cast<uint16_t>(i);
            quarter[i] = static_cast<uint16_t>(i >> 2);
        }
    }
};
const curves tone_curves;

uint16_t u16_at(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t u32_at(const uint8_t* p) {
    return uint32_t{u16_at(p)} | uint32_t{u16_at(p + 2)} << 16;
}

constexpr c_tolvex_core::decoder_routine decoders[] = {
    &c_tolvex_core::decode_none,          &c_tolvex_core::decode_unpacked,    &c_tolvex_core::decode_packed,
    &c_tolvex_core::decode_eight_bit,     &c_tolvex_core::decode_nokia_10bit, &c_tolvex_core::decode_dng_packed,
    &c_tolvex_core::decode_leaf_hdr,      &c_tolvex_core::decode_sinar_4shot, &c_tolvex_core::decode_imacon_full,
    &c_tolvex_core::decode_rollei,        &c_tolvex_core::decode_phase_one,   &c_tolvex_core::decode_kodak_dc120,
    &c_tolvex_core::decode_minolta_rd175,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > fuzz::max_input_size || size < prefix_size)
        return 0;
    const uint8_t* p = data;
    auto e = fuzz::engine_over(data + prefix_size, size - prefix_size, p[20] & 1 ? 0x4D4D : 0x4949);
    e->raw_width = static_cast<uint16_t>(1 + u16_at(p + 2) % 1600);
    e->raw_height = static_cast<uint16_t>(1 + u16_at(p + 4) % 1024);
    e->width = static_cast<uint16_t>(1 + u16_at(p + 6) % 1600);
    e->height = static_cast<uint16_t>(1 + u16_at(p + 8) % 1024);
    if (uint64_t{e->raw_width} * e->raw_height > max_photosites || uint64_t{e->width} * e->height > max_photosites)
        return 0;
    e->left_margin = p[10] & 15;
    e->top_margin = p[10] >> 4;
    e->bits_per_sample = p[11] % 40 - 2;
    e->decoder_flags = u32_at(p + 12);
    e->compression = p[16] & 1;
    e->tiff_samples = p[16] >> 1 & 7;
    e->raw_image_count = p[16] >> 4 & 7;
    e->tile_length = p[17] & 1 ? 0x7FFFFFFF : u16_at(p + 18) % 1100;
    static constexpr uint32_t patterns[4] = {0, 0x94949494, 0xE4E4E4E4, 1};
    e->cfa_pattern = patterns[p[21] & 3];
    e->colors = p[21] & 4 ? 1 : 3;
    e->raw_data_offset = u16_at(p + 22) % (size - prefix_size + 16);
    e->phase_one_info.format = p[24] % 3;
    e->phase_one_info.key_offset = u16_at(p + 25) % (size - prefix_size + 16);
    e->white_level = u32_at(p + 27) >> (p[31] & 31);
    std::memcpy(e->tone_curve, p[24] & 8 ? tone_curves.quarter : tone_curves.identity, sizeof e->tone_curve);

    // The processor's buffers, then the file at the sample data.
    e->half_size_shift = e->cfa_pattern ? 1 : 0;
    e->image_height = static_cast<uint16_t>((e->height + e->half_size_shift) >> e->half_size_shift);
    e->image_width = static_cast<uint16_t>((e->width + e->half_size_shift) >> e->half_size_shift);
    if (e->cfa_pattern == 0 && e->colors != 1)
        e->image.reset(static_cast<working_pixel*>(
            guarded_calloc(uint64_t{e->image_height} * e->image_width, sizeof(working_pixel))));
    else
        e->allocate_frame();
    if (!e->image && !e->raw_image)
        return 0;
    e->seek_file(e->raw_data_offset);

    fuzz::inject_failure_from(p[0]);
    try {
        (e.get()->*decoders[p[1] % std::size(decoders)])();
    } catch (const RawMemException&) {
    }
    inject_allocation_failure(0);
    return 0;
}
