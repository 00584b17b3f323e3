// The settings record: how the next preview is rendered, with the ranges a user interface should offer.
// Construction gives the defaults below; every successful open rewrites the file-derived part.
#pragma once

#include <cstdint>

namespace tolvex {

// What an open learned about the file, for the settings it rewrites.
struct file_defaults {
    // Visible image size before any orientation is applied.
    int32_t width = 0;
    int32_t height = 0;
    // The file's levels after decoding and assembly.
    int32_t black_level = 0;
    int32_t white_level = 0;
    // The multipliers applied at open, divided by the smallest of the file's colours; G2 is 0 for three colours.
    float multipliers[4] = {};
    // Estimated from the camera multipliers.
    float temperature = 0;
    float green = 0;
};

struct CRawSettings {
    int32_t version = 1;
    bool camera_wb_use = false;
    bool auto_wb_use = false;
    bool gray_box_use = false;
    int32_t gray_box_x = 0, gray_box_y = 0, gray_box_width = 0, gray_box_height = 0;
    int32_t gray_box_x_max = 0, gray_box_y_max = 0, gray_box_width_max = 0, gray_box_height_max = 0;
    bool custom_wb_use = false;
    // R, G1, B, G2.
    float custom_wb[4] = {0, 0, 0, 0};
    float custom_wb_max[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    float custom_wb_min[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool preset_wb_use = false;
    int32_t preset_wb = 0;
    int32_t preset_wb_max = 0;
    bool temperature_use = false;
    // Kelvin.
    float temperature_value = 0;
    float green_value = 0;
    float temperature_max = 15000, temperature_min = 2000;
    float green_max = 2.5f, green_min = 0.2f;
    bool camera_matrix_use = false;
    bool aberration_use = false;
    float aberration_red = 0, aberration_blue = 0;
    float aberration_red_min = 0, aberration_blue_min = 0;
    float aberration_red_max = 0, aberration_blue_max = 0;
    bool darkness_use = false;
    int32_t darkness_level = -1;
    int32_t darkness_max = 0, darkness_min = 0;
    bool saturation_use = false;
    int32_t saturation_level = -1;
    int32_t saturation_max = 0, saturation_min = 0;
    bool denoise_use = false;
    float denoise_value = 0;
    float denoise_max = 0;
    bool highlight_use = false;
    int32_t highlight_value = 0;
    int32_t highlight_min = 0, highlight_max = 0;
    bool no_auto_brighten = false;
    bool brightness_use = false;
    float brightness_value = 1.0f;
    float brightness_min = 0, brightness_max = 0;
    bool interpolation_use = false;
    int32_t interpolation_value = 3;
    int32_t interpolation_max = 3;
    bool median_use = false;
    int32_t median_value = 0;
    int32_t median_max = 0;

    bool operator==(const CRawSettings&) const = default;

    // Rewrites what a successful open derives from the file, and resets the switches and ranges an open fixes;
    // the host's other choices (camera and auto white balance, presets, matrix, brightening, median) stay.
    void apply_file_defaults(const file_defaults& file);
};

} // namespace tolvex
