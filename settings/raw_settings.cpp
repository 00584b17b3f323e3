// The part of the settings record that every successful open rewrites: values and ranges taken from the file,
// and fixed starting points for the switches a new file should not inherit.
#include "settings/raw_settings.h"

namespace tolvex {

void CRawSettings::apply_file_defaults(const file_defaults& file) {
    gray_box_use = false;
    gray_box_x = 0;
    gray_box_y = 0;
    gray_box_width = file.width;
    gray_box_height = file.height;
    gray_box_x_max = file.width;
    gray_box_y_max = file.height;
    gray_box_width_max = file.width;
    gray_box_height_max = file.height;

    custom_wb_use = false;
    for (int i = 0; i < 4; ++i) {
        custom_wb[i] = file.multipliers[i];
        custom_wb_max[i] = 9.0f;
        custom_wb_min[i] = 0;
    }

    temperature_use = false;
    temperature_value = file.temperature;
    green_value = file.green;
    temperature_max = 15000;
    temperature_min = 2000;
    green_max = 2.5f;
    green_min = 0.2f;

    aberration_use = false;
    aberration_red = 1.0f;
    aberration_blue = 1.0f;
    aberration_red_min = 0.9983f;
    aberration_blue_min = 0.9983f;
    aberration_red_max = 1.0017f;
    aberration_blue_max = 1.0017f;

    darkness_use = false;
    darkness_level = file.black_level;
    darkness_max = file.white_level;
    darkness_min = 0;

    saturation_use = false;
    saturation_level = file.white_level;
    saturation_max = file.white_level;
    saturation_min = 0;

    denoise_use = false;
    denoise_value = 0;
    denoise_max = 1000;

    highlight_use = true;
    highlight_value = 0;
    highlight_min = 0;
    highlight_max = 9;

    brightness_use = false;
    brightness_value = 1.0f;
    brightness_min = 0.2f;
    brightness_max = 5.0f;

    interpolation_use = false;
    interpolation_value = 0;

    median_value = 0;
    median_max = 10;
}

} // namespace tolvex
