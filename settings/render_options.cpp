// Settings record to render options and open summary to file defaults: field by field, nothing computed,
// so that a record and the options it gives always describe the same preview.
#include "settings/render_options.h"

#include <algorithm>

namespace tolvex {

namespace {

// Translates in both directions between the settings record and the engine: a record becomes the
// options of one render, and the summary of an open becomes the defaults a record takes over. The
// first direction also writes to the record, which is why it takes a non-const reference. Preset
// white balance, camera matrix and interpolation choices stay in the record and are not passed on.
template <class T> void store_non_negative(bool use, T& setting) {
    if (use && setting < 0)
        setting = 0;
}

} // namespace

render_options render_options_of(CRawSettings& s) {
    // This runs before the copying below, so record and options agree. A denoise value of -5
    // becomes 0 when its switch is on and stays -5 when it is off.
    store_non_negative(s.denoise_use, s.denoise_value);
    store_non_negative(s.highlight_use, s.highlight_value);
    store_non_negative(s.median_use, s.median_value);
    render_options o;
    o.camera_wb = s.camera_wb_use;
    o.auto_wb = s.auto_wb_use;
    o.gray_box_use = s.gray_box_use;
    o.gray_box[0] = s.gray_box_x;
    o.gray_box[1] = s.gray_box_y;
    o.gray_box[2] = s.gray_box_width;
    o.gray_box[3] = s.gray_box_height;
    o.custom_wb_use = s.custom_wb_use;
    // Four values in the record's order: R, G1, B, G2.
    std::copy(s.custom_wb, s.custom_wb + 4, o.custom_wb);
    o.temperature_use = s.temperature_use;
    o.temperature = s.temperature_value;
    o.green = s.green_value;
    o.darkness_use = s.darkness_use;
    o.darkness_level = s.darkness_level;
    o.saturation_use = s.saturation_use;
    o.saturation_level = s.saturation_level;
    o.denoise_use = s.denoise_use;
    o.denoise = s.denoise_value;
    o.highlight_use = s.highlight_use;
    o.highlight_mode = s.highlight_value;
    o.brightness_use = s.brightness_use;
    o.brightness = s.brightness_value;
    o.median_use = s.median_use;
    o.median_passes = s.median_value;
    o.no_auto_brighten = s.no_auto_brighten;
    o.aberration_use = s.aberration_use;
    o.aberration_red = s.aberration_red;
    o.aberration_blue = s.aberration_blue;
    return o;
}

file_defaults file_defaults_of(const open_summary& summary) {
    file_defaults d;
    d.width = summary.width;
    d.height = summary.height;
    d.black_level = static_cast<int32_t>(summary.assembled_black);
    d.white_level = static_cast<int32_t>(summary.assembled_white);
    std::copy(summary.default_multipliers, summary.default_multipliers + 4, d.multipliers);
    d.temperature = summary.temperature;
    d.green = summary.green;
    return d;
}

} // namespace tolvex
