// The settings record's two sets of defaults: what construction gives, and what every successful open rewrites
// while the host's own choices survive it.
#include "settings/raw_settings.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

// Compares a settings record field by field at two moments: after construction and after
// apply_file_defaults has been given the numbers of an opened file. The second test first sets
// fields a host could have chosen, then checks which are overwritten and which stay. Fields are
// compared one at a time, so a failure names the field. A new field belongs in one of the two
// groups and needs a check here.
TEST(RawSettings, StartsWithTheConstructionDefaults) {
    CRawSettings s;
    EXPECT_EQ(s.version, 1);
    // Both levels start at -1, outside the range from 0 upwards that an open sets for them.
    EXPECT_EQ(s.darkness_level, -1);
    EXPECT_EQ(s.saturation_level, -1);
    EXPECT_EQ(s.interpolation_value, 3);
    EXPECT_EQ(s.interpolation_max, 3);
    EXPECT_EQ(s.brightness_value, 1.0f);
    EXPECT_EQ(s.temperature_max, 15000.0f);
    EXPECT_EQ(s.temperature_min, 2000.0f);
    EXPECT_EQ(s.green_max, 2.5f);
    EXPECT_EQ(s.green_min, 0.2f);
    for (int i = 0; i < 4; ++i) {
        // The multipliers start at 0, which is below their own minimum of 1 until an open supplies
        // values.
        EXPECT_EQ(s.custom_wb[i], 0.0f);
        EXPECT_EQ(s.custom_wb_max[i], 9.0f);
        EXPECT_EQ(s.custom_wb_min[i], 1.0f);
    }
    // A single true switch makes the whole expression true, so each one has to start off.
    EXPECT_FALSE(s.camera_wb_use || s.auto_wb_use || s.gray_box_use || s.custom_wb_use || s.preset_wb_use ||
                 s.temperature_use || s.camera_matrix_use || s.aberration_use || s.darkness_use || s.saturation_use ||
                 s.denoise_use || s.highlight_use || s.no_auto_brighten || s.brightness_use || s.interpolation_use ||
                 s.median_use);
    EXPECT_EQ(s.darkness_max, 0);
    EXPECT_EQ(s.highlight_max, 0);
    EXPECT_EQ(s.median_max, 0);
    EXPECT_EQ(s.denoise_max, 0.0f);
    EXPECT_EQ(s.aberration_red_max, 0.0f);
    EXPECT_EQ(s.brightness_max, 0.0f);
}

TEST(RawSettings, AnOpenRewritesTheFileDerivedFieldsAndKeepsTheHostsChoices) {
    CRawSettings s;
    // Choices a host applied before the open.
    s.camera_wb_use = s.auto_wb_use = s.preset_wb_use = s.camera_matrix_use = s.no_auto_brighten = true;
    s.median_use = true;
    // Only the median switch survives the open: this value goes back to 0 below.
    s.median_value = 4;
    s.preset_wb = 3;
    s.version = 2;
    s.interpolation_max = 7;
    // Set against the result on purpose: an open turns the highlight switch on and resets its
    // value from 5 to 0.
    s.highlight_use = false;
    s.highlight_value = 5;
    // Switches that an open must turn off again, unlike the ones set first.
    s.darkness_use = s.custom_wb_use = s.temperature_use = s.denoise_use = s.brightness_use = true;

    // The values arrive in the order width, height, darkness, saturation, four multipliers,
    // temperature and green, as the checks below show.
    s.apply_file_defaults({4000, 3000, 128, 4095, {2.0f, 1.0f, 1.5f, 0.0f}, 5200.0f, 1.02f});

    EXPECT_EQ(s.darkness_level, 128);
    EXPECT_EQ(s.darkness_max, 4095);
    EXPECT_EQ(s.darkness_min, 0);
    EXPECT_EQ(s.saturation_level, 4095);
    EXPECT_EQ(s.saturation_max, 4095);
    EXPECT_EQ(s.saturation_min, 0);
    // The gray box defaults to the whole picture, and the picture size also becomes the limit for
    // its position and its sides.
    EXPECT_EQ(s.gray_box_width, 4000);
    EXPECT_EQ(s.gray_box_height, 3000);
    EXPECT_EQ(s.gray_box_x_max, 4000);
    EXPECT_EQ(s.gray_box_y_max, 3000);
    EXPECT_EQ(s.gray_box_width_max, 4000);
    EXPECT_EQ(s.gray_box_height_max, 3000);
    EXPECT_EQ(s.custom_wb[0], 2.0f);
    EXPECT_EQ(s.custom_wb[2], 1.5f);
    EXPECT_EQ(s.custom_wb[3], 0.0f);
    // The open lowers this minimum from 1 to 0, so the fourth multiplier of 0 is now within its
    // range.
    EXPECT_EQ(s.custom_wb_min[1], 0.0f);
    EXPECT_EQ(s.custom_wb_max[1], 9.0f);
    EXPECT_EQ(s.temperature_value, 5200.0f);
    EXPECT_EQ(s.green_value, 1.02f);
    EXPECT_EQ(s.aberration_red, 1.0f);
    // The range lies evenly around the neutral value 1, by 0.0017 to either side.
    EXPECT_EQ(s.aberration_blue_min, 0.9983f);
    EXPECT_EQ(s.aberration_red_max, 1.0017f);
    EXPECT_EQ(s.denoise_max, 1000.0f);
    EXPECT_TRUE(s.highlight_use);
    EXPECT_EQ(s.highlight_value, 0);
    EXPECT_EQ(s.highlight_max, 9);
    EXPECT_EQ(s.brightness_min, 0.2f);
    EXPECT_EQ(s.brightness_max, 5.0f);
    // The value drops from 3 to 0, while the maximum of 7 set by the host stays.
    EXPECT_EQ(s.interpolation_value, 0);
    EXPECT_EQ(s.median_value, 0);
    EXPECT_EQ(s.median_max, 10);
    EXPECT_FALSE(s.darkness_use || s.custom_wb_use || s.temperature_use || s.denoise_use || s.brightness_use ||
                 s.gray_box_use || s.aberration_use || s.saturation_use || s.interpolation_use);

    // The host's switches must come through together; one lost switch fails the check.
    EXPECT_TRUE(s.camera_wb_use && s.auto_wb_use && s.preset_wb_use && s.camera_matrix_use && s.no_auto_brighten &&
                s.median_use);
    EXPECT_EQ(s.preset_wb, 3);
    EXPECT_EQ(s.version, 2);
    EXPECT_EQ(s.interpolation_max, 7);
}

} // namespace
} // namespace tolvex
