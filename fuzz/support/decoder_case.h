// The fixed-layout header that the decoders fuzz target reads before the sample data: which decoder
// and the engine fields identification would have set. Seeds write it with the same layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/engine.h"

namespace tolvex::fuzz {

struct decoder_case {
    decoder_id decoder = decoder_id::none; // none: pick from the selector byte
    uint8_t selector = 0;
    uint8_t allocation_failure = 0;
    uint16_t raw_width = 0, raw_height = 0, width = 0, height = 0;
    uint16_t top_margin = 0, left_margin = 0;
    uint16_t byte_order = 0x4949;
    uint8_t colors = 3;
    uint8_t has_cfa = 1;
    uint8_t bits_per_sample = 12;
    uint8_t tiff_samples = 1;
    uint8_t raw_image_count = 1;
    uint32_t decoder_flags = 0;
    int32_t compression = 0;
    uint32_t kodak_bits_per_pixel = 0;
    uint32_t dng_version = 0;
    uint32_t tile_width = 0, tile_length = 0;
    uint32_t white_level = 0;
    uint32_t meta_length = 0; // bytes of meta data taken from the input after the header
    uint16_t canon_slices[3] = {};
    uint32_t meta_offset = 0; // where decoders that read maker data from the file find it
};

// Size of the header in the input.
constexpr size_t decoder_case_size = 64;

std::vector<uint8_t> encode_decoder_case(const decoder_case& c, const std::vector<uint8_t>& meta,
                                         const std::vector<uint8_t>& samples);
// False when the input is too short for the header.
bool decode_decoder_case(const uint8_t* data, size_t size, decoder_case& c);

} // namespace tolvex::fuzz
