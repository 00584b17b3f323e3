// Identification: from an open file to an engine that names the camera, describes the stored frame and
// has chosen the decoder, or says that this is not a raw file the system can decode.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/engine.h"

namespace tolvex {

// Every field the parsers fill returns to its starting value, so nothing from an earlier file
// survives. Where 0 is itself a valid result, another value marks "not found": -1 for the two
// orientations and 0xFFFFFFFF for the filter pattern, which identify_file later tests and
// replaces.
void c_tolvex_core::reset_identification_state() {
    cfa_pattern = 0xFFFFFFFF;
    orientation = -1;
    tiff_orientation = -1;
    canon_slices[0] = 0;
    fuji_layout = 0;
    fuji_diagonal_width = 0;
    raw_width = raw_height = width = height = top_margin = left_margin = 0;
    iso_speed = shutter = aperture = focal_length = 0;
    white_level = 0;
    unique_id = 0;
    tiff_ifd_count = 0;
    std::fill(std::begin(tiff_ifds), std::end(tiff_ifds), tiff_directory{});
    std::memset(gps_data, 0, sizeof gps_data);
    std::memset(channel_black, 0, sizeof channel_black);
    std::memset(white_block, 0, sizeof white_block);
    std::memset(masked_areas, 0, sizeof masked_areas);
    thumbnail_width = thumbnail_height = 0;
    thumbnail_length = thumbnail_offset = 0;
    thumbnail_decoder = decoder_id::none;
    raw_decoder = decoder_id::none;
    compression = bits_per_sample = 0;
    meta_length = 0;
    raw_data_offset = 0;
    decoder_flags = 0;
    dng_version = 0;
    jpeg_stuffing = 0;
    kodak_bits_per_pixel = 0;
    is_foveon = 0;
    black_level = 0;
    tiff_samples = 0;
    image_number = 0;
    timestamp = 0;
    zeroes_are_bad = 0;
    data_error = 0;
    profile_length = 0;
    mix_green = 0;
    tile_width = tile_length = 0;
    converter_output = false;
    make[0] = model[0] = model2[0] = artist[0] = description[0] = color_letters[0] = 0;
    thumbnail_extractor = extractor_id::extract_jpeg_thumbnail;
    pixel_aspect = 1.0;
    raw_color = 1;
    raw_image_count = 1;
    colors = 3;
    const float no_balance[4] = {0, 1, 0, 0}, unit_scale[4] = {1, 1, 1, 0};
    std::memcpy(camera_multipliers, no_balance, sizeof camera_multipliers);
    std::memcpy(scale_multipliers, unit_scale, sizeof scale_multipliers);
    std::memset(camera_matrix, 0, sizeof camera_matrix);
    std::memset(camera_to_rgb, 0, sizeof camera_to_rgb);
    for (int i = 0; i < 3; ++i)
        camera_to_rgb[i][i] = 1;
    // The identity curve: each 16-bit sample maps to itself until something loads another curve.
    for (uint32_t i = 0; i < 0x10000; ++i)
        tone_curve[i] = static_cast<uint16_t>(i);
}

// An empty make means that no reader has claimed the file, and raw_image_count at 0 means that it
// is refused. DNG files describe their own coding, while other files go through the camera rules
// and the colour table; both then pass through complete_identification.
void c_tolvex_core::identify_file() {
    reset_identification_state();

    // The marks 0x4949 and 0x4D4D repeat one byte, so this read gives the same value in either
    // order. It must come first because read_u32 already depends on it.
    byte_order = read_u16();
    uint32_t header_length = read_u32();
    seek_file(0);
    // In a file shorter than the header, the bytes past its end stay 0xFF.
    std::memset(header_bytes, 0xFF, sizeof header_bytes);
    read_bytes(header_bytes, 1, sizeof header_bytes);
    seek_file(0, io::seek_origin::end);
    file_length = tell_file();
    // Longer files get 0 instead of their low 32 bits: a file of 4294967296 + 3217760 bytes would
    // otherwise match the frame row for 3217760.
    size_key = file_length <= 0xFFFFFFFF ? static_cast<uint32_t>(file_length) : 0;

    read_container_by_signature(header_length);

    // A file that no container claimed may still be a SMaL file or an ordinary JPEG picture.
    if (!make[0])
        read_smal(0, static_cast<uint32_t>(file_length));
    // With the count at 0 first, the picture goes on as raw only if read_jpeg_container raises it
    // again.
    if (!make[0]) {
        raw_image_count = 0;
        read_jpeg_container(0);
    }
    normalise_camera_names();

    if (raw_image_count) {
        apply_size_fixups();
        if (dng_version) {
            if (cfa_pattern == 0xFFFFFFFF)
                cfa_pattern = 0;
            // With a filter pattern each sample counts as a raw image of its own; without one the
            // samples are the colours of a single image.
            if (cfa_pattern)
                raw_image_count = static_cast<uint32_t>(tiff_samples);
            else if (tiff_samples > 4) // a working pixel holds four colours
                raw_image_count = 0;
            else
                colors = tiff_samples;
            if (compression == 1)
                raw_decoder = decoder_id::decode_dng_packed;
            else if (compression == 7)
                raw_decoder = decoder_id::decode_dng_lossless;
        } else {
            apply_camera_rules();

            if (!model[0])
                std::snprintf(model, sizeof model, "%dx%d", width, height);
            // Only a pattern that is still unset is replaced; a 0 chosen by a parser or a camera
            // rule stays.
            if (cfa_pattern == 0xFFFFFFFF)
                cfa_pattern = 0x94949494;
            if (raw_color)
                lookup_camera_matrix(make, model);
            if (raw_decoder == decoder_id::decode_kodak_radc && raw_color)
                lookup_camera_matrix("Apple", "QuickTake");
            if (thumbnail_offset && !thumbnail_height) {
                seek_file(thumbnail_offset);
                ljpeg_descriptor thumbnail;
                if (read_ljpeg_header(thumbnail, 1)) {
                    thumbnail_width = static_cast<uint16_t>(thumbnail.line_width);
                    thumbnail_height = static_cast<uint16_t>(thumbnail.line_count);
                }
            }
        }
        complete_identification();
    }

    // An orientation set directly wins over the TIFF one, and 0 is the last resort. Refused files
    // get this too.
    if (orientation == -1)
        orientation = tiff_orientation == -1 ? 0 : tiff_orientation;
}

void c_tolvex_core::complete_identification() {
    // The field arrives as a flag and leaves as a width in pixels. With layout 0, a 4000x3000
    // frame gives 2000, then a width of 3000 + 2000 = 5000 and a height of 4999. The new width
    // needs the old height, so it is computed first.
    if (fuji_diagonal_width) {
        fuji_diagonal_width = fuji_layout ? width : width >> 1;
        if ((fuji_diagonal_width & 1) == 0)
            cfa_pattern = 0x49494949;
        pixel_aspect = 1;
        // The layout flag is one bit; a damaged value must not become a shift beyond the width of the type.
        width = static_cast<uint16_t>((height >> std::clamp(fuji_layout, 0, 16)) + fuji_diagonal_width);
        height = static_cast<uint16_t>(width - 1);
    } else {
        raw_height = std::max(raw_height, height);
        raw_width = std::max(raw_width, width);
    }
    // This default must precede the white level, which it turns into 4095.
    if (!bits_per_sample)
        bits_per_sample = 12;
    if (!white_level) // depths beyond 31 bits would overflow the shift: such files saturate the level
        white_level = bits_per_sample > 0 && bits_per_sample < 32 ? (1u << bits_per_sample) - 1 : 0xFFFFFFFF;

    if (raw_decoder == decoder_id::none || height < 22)
        raw_image_count = 0;
    // Samples stored as JPEG images: recognised, but no decoder reads them (refusal_cause names them).
    if (raw_decoder == decoder_id::decode_none)
        raw_image_count = 0;
    if (!color_letters[0])
        std::strcpy(color_letters, colors == 3 ? "RGBG" : "GMCY");
    // This matters for the diagonal layout, whose branch leaves the raw size alone.
    if (!raw_height)
        raw_height = height;
    if (!raw_width)
        raw_width = width;
    // The green that shares a row with colour 2 becomes colour 3, so the two greens can be told
    // apart: 0x94949494 turns into 0xB4B4B4B4.
    if (cfa_pattern && colors == 3)
        cfa_pattern |= ((cfa_pattern >> 2 & 0x22222222) | (cfa_pattern << 2 & 0x88888888)) & cfa_pattern << 1;
}

} // namespace tolvex
