// Reading and writing the decoders target's header: little-endian fields at fixed offsets.
// Sizes are limited here, where they enter, so that one run stays small.
#include "fuzz/support/decoder_case.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tolvex::fuzz {

namespace {

// Small frames keep each run fast; every decoder's edge cases already show at this size.
constexpr uint16_t max_side = 320;
constexpr uint32_t max_meta = 1 << 16;

// Every field of the header, in its order, as (address, size); the fields are plain integers.
std::vector<std::pair<void*, size_t>> fields(decoder_case& c) {
    std::vector<std::pair<void*, size_t>> list = {
        {&c.decoder, 1},         {&c.selector, 1},     {&c.allocation_failure, 1},
        {&c.raw_width, 2},       {&c.raw_height, 2},   {&c.width, 2},
        {&c.height, 2},          {&c.top_margin, 2},   {&c.left_margin, 2},
        {&c.byte_order, 2},      {&c.colors, 1},       {&c.has_cfa, 1},
        {&c.bits_per_sample, 1}, {&c.tiff_samples, 1}, {&c.raw_image_count, 1},
        {&c.decoder_flags, 4},   {&c.compression, 4},  {&c.kodak_bits_per_pixel, 4},
        {&c.dng_version, 4},     {&c.tile_width, 4},   {&c.tile_length, 4},
        {&c.white_level, 4},     {&c.meta_length, 4},
    };
    for (uint16_t& s : c.canon_slices)
        list.emplace_back(&s, 2);
    list.emplace_back(&c.meta_offset, 4);
    return list;
}

} // namespace

std::vector<uint8_t> encode_decoder_case(const decoder_case& c, const std::vector<uint8_t>& meta,
                                         const std::vector<uint8_t>& samples) {
    decoder_case copy = c;
    copy.meta_length = static_cast<uint32_t>(meta.size());
    std::vector<uint8_t> out(decoder_case_size);
    size_t at = 0;
    for (auto [address, bytes] : fields(copy)) { // the host is little-endian, like the layout
        std::memcpy(out.data() + at, address, bytes);
        at += bytes;
    }
    out.insert(out.end(), meta.begin(), meta.end());
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

bool decode_decoder_case(const uint8_t* data, size_t size, decoder_case& c) {
    if (size < decoder_case_size)
        return false;
    c = decoder_case{};
    size_t at = 0;
    for (auto [address, bytes] : fields(c)) {
        std::memcpy(address, data + at, bytes);
        at += bytes;
    }
    for (uint16_t* side : {&c.raw_width, &c.raw_height, &c.width, &c.height})
        *side = std::min(*side, max_side);
    c.meta_length =
        std::min<uint32_t>(c.meta_length, static_cast<uint32_t>(std::min<size_t>(max_meta, size - decoder_case_size)));
    return true;
}

} // namespace tolvex::fuzz
