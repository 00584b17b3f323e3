// The field list of the info command. One entry per engine field keeps the output's names identical to the
// engine's, so a value seen here can be looked up in the code by that name.
#include "cli/engine_fields.h"

#include <cstring>

namespace tolvex::cli {

namespace {

// Converts the engine's state into an ordered list of names and values. engine_fields holds the
// whole list in a single initialiser; plain numbers go in directly, while small helpers adapt what
// structured_value cannot take as it stands: character arrays, one- and two-dimensional arrays and
// routine names that may be null. Array sizes are deduced from the field declarations, so resizing
// a field needs no change here.
template <size_t N> structured_value text(const char (&field)[N]) {
    // The length stops at the first zero byte or at N, whichever comes first. An 8-byte field
    // holding D70 and a zero gives 3 characters, and one filled to its last byte with no
    // terminator gives all 8 without reading beyond the array.
    return std::string(field, strnlen(field, N));
}

// The common base of the array helpers: it converts the elements one by one and keeps their order.
// A count of 0 gives an empty list, not a null. The caller must make sure that count elements can
// be read, since a pointer carries no size.
template <class T> structured_value list(const T* values, size_t count) {
    value_list out;
    for (size_t i = 0; i < count; ++i)
        out.emplace_back(values[i]);
    return out;
}

// Binds to the array itself, so N comes from the field's type and cannot disagree with it. A
// pointer does not match this overload and has to go through the one above with an explicit count.
template <class T, size_t N> structured_value list(const T (&values)[N]) {
    return list(values, N);
}

// Keeps the two dimensions apart: a 3 x 4 array becomes a list of three lists with four values
// each, in row order, not one run of twelve.
template <class T, size_t R, size_t C> structured_value rows(const T (&values)[R][C]) {
    value_list out;
    // values[r] decays to a pointer to its first element, so the column count C has to be passed
    // along.
    for (size_t r = 0; r < R; ++r)
        out.push_back(list(values[r], C));
    return out;
}

// For a routine slot that may be unset: a null name becomes a null value, so the entry stays in
// the output and can be told from an empty string.
structured_value slot(const char* name) {
    // Both branches are wrapped explicitly. With a bare name and nullptr the conditional would
    // have type const char*, and a null pointer would then be converted as if it were text.
    return name ? structured_value(name) : structured_value(nullptr);
}

} // namespace

// Takes the engine by const reference and reads the fields as they stand at the call, so values
// that a later step fills in still show what was there before it. Call it after the step whose
// results are wanted.
member_list engine_fields(const c_tolvex_core& e) {
    const phase_one_record& p = e.phase_one_info;
    // Built separately so that the record appears below as one nested entry, phase_one_info, and
    // its short names such as format and black do not mix with the engine's own.
    member_list phase_one = {
        {"format", p.format},
        {"key_offset", p.key_offset},
        {"black", p.black},
        {"black_offset", p.black_offset},
        {"split_column", p.split_column},
        {"tag_21a", p.tag_21a},
        {"tag_210", p.tag_210},
    };
    // Entries stand in the order written here, grouped by topic. When adding a field, use the
    // member's exact name as the string and pick the helper by its type: text for a character
    // array, list for one dimension, rows for two. A character array passed to list would come out
    // as separate elements, and an array given without a helper would decay to a pointer and lose
    // its size.
    return {
        // File and identity.
        {"byte_order", e.byte_order},
        {"make", text(e.make)},
        {"model", text(e.model)},
        {"model2", text(e.model2)},
        {"artist", text(e.artist)},
        {"description", text(e.description)},
        {"color_letters", text(e.color_letters)},
        {"timestamp", e.timestamp},
        {"iso_speed", e.iso_speed},
        {"shutter", e.shutter},
        {"aperture", e.aperture},
        {"focal_length", e.focal_length},
        {"flash_used", e.flash_used},
        {"exposure_value", e.exposure_value},
        {"image_number", e.image_number},
        {"unique_id", e.unique_id},
        {"gps_data", list(e.gps_data)},
        {"ifd_parent_tag", e.ifd_parent_tag},
        // Geometry.
        {"raw_height", e.raw_height},
        {"raw_width", e.raw_width},
        {"height", e.height},
        {"width", e.width},
        {"top_margin", e.top_margin},
        {"left_margin", e.left_margin},
        {"half_size_shift", e.half_size_shift},
        {"image_height", e.image_height},
        {"image_width", e.image_width},
        {"fuji_diagonal_width", e.fuji_diagonal_width},
        {"fuji_layout", e.fuji_layout},
        {"pixel_aspect", e.pixel_aspect},
        {"orientation", e.orientation},
        {"tiff_orientation", e.tiff_orientation},
        {"masked_areas", rows(e.masked_areas)},
        {"canon_slices", list(e.canon_slices)},
        // Raw data and decoding.
        {"raw_data_offset", e.raw_data_offset},
        {"strip_table_offset", e.strip_table_offset},
        {"tile_width", e.tile_width},
        {"tile_length", e.tile_length},
        {"bits_per_sample", e.bits_per_sample},
        {"compression", e.compression},
        {"tiff_samples", e.tiff_samples},
        {"tiff_ifd_count", e.tiff_ifd_count},
        {"decoder_flags", e.decoder_flags},
        {"jpeg_stuffing", e.jpeg_stuffing},
        {"dng_version", e.dng_version},
        {"is_foveon", e.is_foveon},
        {"raw_image_count", e.raw_image_count},
        {"shot_select", e.shot_select},
        {"meta_offset", e.meta_offset},
        {"meta_length", e.meta_length},
        {"kodak_bits_per_pixel", e.kodak_bits_per_pixel},
        {"phase_one_info", phase_one},
        {"zeroes_are_bad", e.zeroes_are_bad},
        {"data_error", e.data_error},
        {"foveon_tree_next", e.foveon_tree_next},
        // Colour filter and colour.
        {"cfa_pattern", e.cfa_pattern},
        {"exif_cfa_pattern", e.exif_cfa_pattern},
        {"colors", e.colors},
        {"raw_color", e.raw_color},
        {"mix_green", e.mix_green},
        {"camera_matrix", rows(e.camera_matrix)},
        {"camera_to_rgb", rows(e.camera_to_rgb)},
        {"white_block", rows(e.white_block)},
        {"sraw_multipliers", list(e.sraw_multipliers)},
        {"profile_offset", e.profile_offset},
        {"profile_length", e.profile_length},
        // Levels and white balance.
        {"black_level", e.black_level},
        {"channel_black", list(e.channel_black)},
        {"white_level", e.white_level},
        {"camera_multipliers", list(e.camera_multipliers)},
        {"scale_multipliers", list(e.scale_multipliers)},
        // Rendering options.
        {"brightness", e.brightness},
        {"denoise_threshold", e.denoise_threshold},
        {"highlight_mode", e.highlight_mode},
        {"use_auto_wb", e.use_auto_wb},
        {"use_camera_wb", e.use_camera_wb},
        {"gray_box", list(e.gray_box)},
        {"median_passes", e.median_passes},
        {"no_auto_bright", e.no_auto_bright},
        {"output_color", e.output_color},
        {"aberration_scale", list(e.aberration_scale)},
        {"gamma_params", list(e.gamma_params)},
        {"apply_output_curve", e.apply_output_curve},
        {"image_bytes", e.image_bytes},
        // Thumbnail.
        {"thumbnail_offset", e.thumbnail_offset},
        {"thumbnail_length", e.thumbnail_length},
        {"thumbnail_width", e.thumbnail_width},
        {"thumbnail_height", e.thumbnail_height},
        {"thumbnail_misc", e.thumbnail_misc},
        // Member-routine slots.
        {"raw_decoder", slot(routine_name(e.raw_decoder))},
        {"thumbnail_extractor", slot(routine_name(e.thumbnail_extractor))},
        {"thumbnail_decoder", slot(routine_name(e.thumbnail_decoder))},
    };
}

} // namespace tolvex::cli
