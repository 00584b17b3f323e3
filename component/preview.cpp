// Preview rendering: every preview starts again from the open's backup, takes the current settings into the
// engine, runs the preview stages and turns the result into blue-green-red bytes in the recorded orientation.
#include <algorithm>
#include <cstring>

#include "component/processor.h"
#include "engine/core/memory.h"
#include "settings/raw_settings.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {

namespace {

// field = the setting when it is in use, else 0; a negative setting is first stored back as 0, so the settings
// document shows what the preview used.
template <class T> void take_non_negative(bool use, T& setting, T& field) {
    // Clearing the field first means a setting that is switched off leaves nothing of the previous
    // preview in the engine; the setting itself is then left alone, even if negative. When in use,
    // 4 gives 4, and -5 gives 0 in both places.
    field = 0;
    if (!use)
        return;
    if (setting < 0)
        setting = 0;
    field = setting;
}

} // namespace

HRESULT CRawProcessor::render_preview(CRawSettings& settings, owned_buffer<uint8_t[]>* bytes, int32_t* columns,
                                      int32_t* rows) {
    // All three outputs are required. They are emptied before the stages run, so after a later
    // failure the caller holds no bytes and a size of 0 x 0.
    if (!bytes || !columns || !rows)
        return E_POINTER;
    bytes->reset();
    *columns = *rows = 0;
    int32_t out_columns = 0, out_rows = 0;
    const HRESULT result = run_preview_stages(settings, &out_columns, &out_rows);
    if (FAILED(result))
        return result;
    // The size is known only after the stages have run, so the buffer is allocated between the two
    // halves. The product is formed in 64 bits: 6000 x 4000 pixels at 3 bytes need 72,000,000.
    owned_buffer<uint8_t[]> out(
        static_cast<uint8_t*>(guarded_malloc(static_cast<uint64_t>(out_columns) * static_cast<uint64_t>(out_rows), 3)));
    if (!out)
        return E_OUTOFMEMORY;
    write_preview(out.get());
    *bytes = std::move(out);
    *columns = out_columns;
    *rows = out_rows;
    return S_OK;
}

// Call this only after run_preview_stages has succeeded and before the file is closed: it reads
// the table that run built and dereferences the engine without a check.
void CRawProcessor::write_preview(uint8_t* bytes) const {
    engine->write_preview_bytes(preview_table, bytes);
}

// Exceptions stop here and become result codes, so callers need only test the HRESULT. An internal
// exception keeps the code it carries.
HRESULT CRawProcessor::run_preview_stages(CRawSettings& settings, int32_t* columns, int32_t* rows) {
    try {
        return preview_stages(settings, columns, rows);
    } catch (const RawMemException&) {
        return TOLVEX_E_MEMORY_OPERATION;
    } catch (const c_tolvex_core::c_tolvex_internal_exception& error) {
        return static_cast<HRESULT>(error.code);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

void CRawProcessor::preview_multipliers(const CRawSettings& settings, float m[4]) const {
    const c_tolvex_core& e = *engine;
    std::fill(m, m + 4, 0.0f);
    // Custom multipliers win over a temperature, and a temperature wins over the open's white
    // balance. Custom values are taken as given, without normalization, and the fourth is cleared.
    if (settings.custom_wb_use) {
        m[0] = settings.custom_wb[0];
        m[1] = settings.custom_wb[1];
        m[2] = settings.custom_wb[2];
        m[3] = 0;
    } else if (settings.temperature_use) {
        // Each default multiplier is divided by the camera channel's response to the temperature's
        // white, with green first divided by the green setting. For a row of 0.2, 0.7, 0.1, a
        // white of 1, 1, 1 and a green value of 2, the response is 0.2 + 0.35 + 0.1 = 0.65, so a
        // default of 1.3 becomes 2.0.
        double white[3];
        c_tolvex_core::temperature_to_rgb(settings.temperature_value, white);
        const double green = white[1] / settings.green_value;
        for (int c = 0; c < std::clamp(e.colors, 0, 4); ++c)
            m[c] = static_cast<float>(
                default_multipliers[c] /
                (rgb_to_camera[c][0] * white[0] + rgb_to_camera[c][1] * green + rgb_to_camera[c][2] * white[2]));
        // With four colours the normalization covers m[3] too, so it is given the third value for
        // that step; afterwards it is cleared, as in the custom case.
        m[3] = m[2];
        c_tolvex_core::normalize_multipliers(m, std::clamp(e.colors, 1, 4));
        m[3] = 0;
    } else {
        std::copy(default_multipliers, default_multipliers + 4, m);
    }
}

HRESULT CRawProcessor::preview_stages(CRawSettings& settings, int32_t* columns, int32_t* rows) {
    // An engine alone is not enough: after identification without a completed decode there is no
    // backup to start from.
    if (!engine || !backup_image)
        return TOLVEX_E_FILE_NOT_OPENED;
    c_tolvex_core& e = *engine;
    // The engine lives on between previews and its stages may change these fields, so each run
    // puts back the open's values first.
    e.width = e.image_width;
    e.height = e.image_height;
    e.fuji_diagonal_width = open_fuji_diagonal_width;
    e.colors = open_colors;

    // A working image of the backup's size is kept from one preview to the next; only a geometry stage of the
    // last preview, which replaced it by one of another size, makes a new one necessary.
    e.raw_image.reset();
    const uint32_t working_bytes = static_cast<uint32_t>(backup_bytes);
    // The size is recorded before the allocation; if that fails, the image stays null and the next
    // preview tries again.
    if (!e.image || e.image_bytes != working_bytes) {
        e.image.reset();
        e.image_bytes = working_bytes;
        e.image.reset(static_cast<working_pixel*>(guarded_malloc(working_bytes, 1)));
    }
    const uint64_t working_pixels = uint64_t{e.image_width} * e.image_height;
    // The copy and the green mixing below run over this many pixels, so the buffer must hold them
    // all.
    if (!e.image || working_bytes < working_pixels * sizeof(working_pixel))
        return TOLVEX_E_MEMORY_MANIPULATION;
    e.apply_output_curve = 1;

    e.use_auto_wb = 0;
    if (settings.auto_wb_use) {
        e.use_auto_wb = 1;
        if (settings.gray_box_use) {
            e.gray_box[0] = static_cast<uint32_t>(settings.gray_box_x);
            e.gray_box[1] = static_cast<uint32_t>(settings.gray_box_y);
            e.gray_box[2] = static_cast<uint32_t>(settings.gray_box_width);
            e.gray_box[3] = static_cast<uint32_t>(settings.gray_box_height);
        }
    }
    e.use_camera_wb = settings.camera_wb_use ? 1 : 0;
    e.black_level = open_black_level;
    const uint32_t common_black =
        std::min({e.channel_black[3], e.channel_black[0], e.channel_black[1], e.channel_black[2]});
    for (uint32_t& black : e.channel_black)
        black -= common_black;
    e.black_level += common_black;
    // A darkness setting replaces the whole level, including the common part just added, so it has
    // to come last.
    if (settings.darkness_use)
        e.black_level = static_cast<uint32_t>(settings.darkness_level);
    e.white_level = open_white_level;
    if (settings.saturation_use)
        e.white_level = static_cast<uint32_t>(settings.saturation_level);
    take_non_negative(settings.denoise_use, settings.denoise_value, e.denoise_threshold);
    take_non_negative(settings.highlight_use, settings.highlight_value, e.highlight_mode);
    e.brightness = 1.0f;
    // A brightness of 0 counts as not set and leaves the neutral 1.0.
    if (settings.brightness_use && settings.brightness_value != 0)
        e.brightness = settings.brightness_value;
    take_non_negative(settings.median_use, settings.median_value, e.median_passes);
    e.no_auto_bright = settings.no_auto_brighten ? 1 : 0;
    std::fill(e.aberration_scale, e.aberration_scale + 4, 1.0);
    // The engine takes the reciprocal of the setting: a red value of 1.25 becomes a scale of 0.8.
    // Entries 1 and 3 stay at 1.
    if (settings.aberration_use) {
        e.aberration_scale[0] = 1 / settings.aberration_red;
        e.aberration_scale[2] = 1 / settings.aberration_blue;
    }
    float multipliers[4];
    preview_multipliers(settings, multipliers);
    std::copy(multipliers, multipliers + 4, e.scale_multipliers);
    e.width = e.image_width;
    e.height = e.image_height;

    // Without a stage before it, the conversion reads the backup itself and the copy is saved.
    const bool median = e.is_foveon == 0 && e.colors == 3 && e.median_passes > 0;
    // Modes 0 and 1 need no highlight stage here; 2 blends, and anything above 2 rebuilds.
    const bool highlights = e.is_foveon == 0 && e.highlight_mode >= 2;
    const bool copy_first = e.mix_green || median || highlights || e.fuji_diagonal_width;
    if (copy_first) {
        // The stages below work in place, so they get a copy and the backup stays intact for the
        // next preview.
        std::memcpy(e.image.get(), backup_image.get(), working_pixels * sizeof(working_pixel));
        // Folds the second green into the first, rounding down: 1000 and 1003 give 1001. It runs
        // before the filters so that they see the mixed green.
        if (e.mix_green)
            for (uint64_t i = 0; i < working_pixels; ++i)
                e.image[i][1] = static_cast<uint16_t>((e.image[i][1] + e.image[i][3]) >> 1);
        if (median)
            e.apply_median_filter();
        if (e.is_foveon == 0 && e.highlight_mode == 2)
            e.blend_highlights();
        else if (e.is_foveon == 0 && e.highlight_mode > 2)
            e.rebuild_highlights();
        e.rotate_fuji_layout();
        e.convert_to_output_rgb();
    } else {
        // No rotation is needed on this path, since a nonzero diagonal width would have chosen the
        // copy.
        e.convert_to_output_rgb_from(backup_image.get());
    }
    e.stretch_pixel_aspect();
    e.build_output_lut(preview_table, e.image_width, e.image_height);

    // Asked for last, because the rotation and the stretch can change the dimensions. The caller's
    // outputs are written only on success.
    int out_columns = 0, out_rows = 0;
    e.preview_size(out_columns, out_rows);
    *columns = out_columns;
    *rows = out_rows;
    return S_OK;
}

} // namespace tolvex
