// The session's previews: every preview starts again from the backup, takes the render options into the engine,
// runs the preview stages and writes 8-bit bytes, turned upright, into the caller's buffer.
#include <algorithm>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/core/session.h"

namespace tolvex {

// Renders a session's preview from the saved backup into a caller's buffer. render_preview takes
// the expected size from preview_size, which runs the decode, then run_preview turns whatever
// preview_stages throws into a status, and write_preview fills the buffer last. The stages load
// the options into the shared engine and choose between streaming, a copied working image and
// direct conversion. streamed_, streamed_channels_ and preview_table_ carry that choice to
// write_preview, so it must follow a successful run with no other run between.
void session::preview_multipliers(const render_options& options, float m[4]) const {
    const c_tolvex_core& e = *engine_;
    std::fill(m, m + 4, 0.0f);
    if (options.custom_wb_use) {
        m[0] = options.custom_wb[0];
        m[1] = options.custom_wb[1];
        m[2] = options.custom_wb[2];
        m[3] = 0;
    } else if (options.temperature_use) {
        double white[3];
        c_tolvex_core::temperature_to_rgb(options.temperature, white);
        // Dividing by options.green weakens the green part of the white point: white[1] of 1.0
        // with a green of 2 counts as 0.5.
        const double green = white[1] / options.green;
        for (int c = 0; c < std::clamp(e.colors, 0, 4); ++c)
            m[c] = static_cast<float>(summary_.default_multipliers[c] /
                                      (summary_.rgb_to_camera[c][0] * white[0] + summary_.rgb_to_camera[c][1] * green +
                                       summary_.rgb_to_camera[c][2] * white[2]));
        // With four colours the normalisation is told to count four entries, so the fourth holds a
        // copy of the third while it runs. It is cleared afterwards, as in the custom branch; only
        // the default branch can hand on a nonzero fourth multiplier.
        m[3] = m[2];
        c_tolvex_core::normalize_multipliers(m, std::clamp(e.colors, 1, 4));
        m[3] = 0;
    } else {
        std::copy(summary_.default_multipliers, summary_.default_multipliers + 4, m);
    }
}

status session::run_preview(const render_options& options, int& columns, int& rows) {
    try {
        return preview_stages(options, columns, rows);
    } catch (const RawMemException&) {
        return status_code::memory_operation;
    } catch (const c_tolvex_core::c_tolvex_internal_exception& error) {
        return error.code;
    } catch (...) {
        return status_code::unexpected_failure;
    }
}

status session::preview_stages(const render_options& options, int& columns, int& rows) {
    if (!engine_ || !backup_)
        return status_code::file_not_opened;
    c_tolvex_core& e = *engine_;
    // The engine is shared between previews and a geometry stage may have changed its size, so the
    // geometry and colour count are set afresh before anything below reads them.
    e.width = e.image_width;
    e.height = e.image_height;
    e.fuji_diagonal_width = summary_.fuji_diagonal_width;
    e.colors = summary_.colors;

    e.raw_image.reset();
    e.apply_output_curve = 1;

    e.use_auto_wb = 0;
    if (options.auto_wb) {
        e.use_auto_wb = 1;
        if (options.gray_box_use)
            for (int i = 0; i < 4; ++i)
                e.gray_box[i] = static_cast<uint32_t>(options.gray_box[i]);
    }
    e.use_camera_wb = options.camera_wb ? 1 : 0;
    e.black_level = summary_.black_level;
    const uint32_t common_black =
        std::min({e.channel_black[3], e.channel_black[0], e.channel_black[1], e.channel_black[2]});
    for (uint32_t& black : e.channel_black)
        black -= common_black;
    e.black_level += common_black;
    // A given darkness level replaces the sum above instead of adding to it.
    if (options.darkness_use)
        e.black_level = static_cast<uint32_t>(options.darkness_level);
    e.white_level = summary_.white_level;
    if (options.saturation_use)
        e.white_level = static_cast<uint32_t>(options.saturation_level);
    // An option that is switched off still writes its neutral value, so nothing of the previous
    // preview's choice stays in the engine. Negative values count as zero.
    e.denoise_threshold = options.denoise_use ? std::max(options.denoise, 0.0f) : 0.0f;
    e.highlight_mode = options.highlight_use ? std::max(options.highlight_mode, 0) : 0;
    e.brightness = 1.0f;
    // A brightness of 0 counts as not given and leaves the factor at 1.
    if (options.brightness_use && options.brightness != 0)
        e.brightness = options.brightness;
    e.median_passes = options.median_use ? std::max(options.median_passes, 0) : 0;
    e.no_auto_bright = options.no_auto_brighten ? 1 : 0;
    std::fill(e.aberration_scale, e.aberration_scale + 4, 1.0);
    if (options.aberration_use) {
        // The engine holds reciprocals: an option of 1.25 becomes a scale of 0.8. Entry 1 stays at
        // 1.
        e.aberration_scale[0] = 1 / options.aberration_red;
        e.aberration_scale[2] = 1 / options.aberration_blue;
    }
    float multipliers[4];
    // This needs e.colors as restored above, because the temperature branch loops over that count.
    preview_multipliers(options, multipliers);
    std::copy(multipliers, multipliers + 4, e.scale_multipliers);
    e.width = e.image_width;
    e.height = e.image_height;

    // Without a stage before it, the conversion reads the backup itself and the copy is saved; without one after
    // it either, the bytes are written as the pixels are converted and no converted image is made at all.
    const bool median = e.is_foveon == 0 && e.colors == 3 && e.median_passes > 0;
    // Highlight modes 0 and 1 need no stage of their own, so they alone do not force a copy.
    const bool highlights = e.is_foveon == 0 && e.highlight_mode >= 2;
    const bool copy_first = e.mix_green || median || highlights || e.fuji_diagonal_width;
    streamed_ = !copy_first && e.colors != 1 && !e.raw_color && !e.stretches_pixel_aspect();
    // A working image of the backup's size is kept from one preview to the next; only a geometry stage of the
    // last preview, which replaced it by one of another size, makes a new one necessary.
    const uint32_t working_bytes = static_cast<uint32_t>(backup_bytes_);
    // Widening the first factor keeps the product in 64 bits: 70000 by 70000 is 4.9 billion, more
    // than 32 bits hold.
    const uint64_t working_pixels = uint64_t{e.image_width} * e.image_height;
    if (!streamed_) {
        if (!e.image || e.image_bytes != working_bytes) {
            // The old image goes before the new one is requested, so the two are never held
            // together. If the request fails, the empty pointer makes the next preview try again.
            e.image.reset();
            e.image_bytes = working_bytes;
            e.image.reset(static_cast<working_pixel*>(guarded_malloc(working_bytes, 1)));
        }
        if (!e.image || working_bytes < working_pixels * sizeof(working_pixel))
            return status_code::memory_manipulation;
    } else if (working_bytes < working_pixels * sizeof(working_pixel)) {
        return status_code::memory_manipulation;
    }
    if (streamed_) {
        streamed_channels_ = e.count_output_rgb_from(backup_.get());
    } else if (copy_first) {
        // The stages change pixels in place; working on a copy keeps the backup intact for the
        // next preview.
        std::memcpy(e.image.get(), backup_.get(), working_pixels * sizeof(working_pixel));
        // Channel 1 takes the mean of channels 1 and 3, rounded down: 1000 and 1003 give 1001.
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
        e.convert_to_output_rgb_from(backup_.get());
    }
    // Nothing is lost by skipping this when streaming, since a picture that needs stretching is
    // never streamed.
    if (!streamed_)
        e.stretch_pixel_aspect();
    // One byte for each 16-bit value, allocated once and kept for later previews. The nothrow form
    // lets a failure be reported as out_of_memory instead of ending in run_preview's catch-all.
    if (!preview_table_)
        preview_table_.reset(new (std::nothrow) uint8_t[0x10000]);
    if (!preview_table_)
        return status_code::out_of_memory;
    // The table is refilled on every run, because options such as brightness differ between
    // previews.
    e.build_output_lut(preview_table_.get(), e.image_width, e.image_height);
    e.preview_size(columns, rows);
    // No picture writer is ever handed an empty picture.
    if (columns <= 0 || rows <= 0)
        return {status_code::cannot_decode, status_cause::empty_frame};
    return {};
}

void session::write_preview(uint8_t* out, size_t stride, channel_order order) const {
    if (streamed_)
        engine_->write_converted_preview_bytes(backup_.get(), streamed_channels_, preview_table_.get(), out, stride,
                                               order == channel_order::rgb);
    else
        engine_->write_preview_bytes(preview_table_.get(), out, stride, order == channel_order::rgb);
}

status session::render_preview(const render_options& options, uint8_t* out, size_t stride, channel_order order) {
    int columns = 0, rows = 0;
    if (const status prepared = preview_size(columns, rows); !prepared.ok())
        return prepared;
    // Three bytes are written per pixel, so 4000 columns need a stride of at least 12000. The test
    // has to wait for preview_size, which supplies a positive column count.
    if (!out || stride < static_cast<size_t>(columns) * 3)
        return status_code::invalid_argument;
    int ran_columns = 0, ran_rows = 0;
    if (const status ran = run_preview(options, ran_columns, ran_rows); !ran.ok())
        return ran;
    // The stages decide the size; a buffer made for another one is not written.
    if (ran_columns != columns || ran_rows != rows)
        return status_code::memory_manipulation;
    write_preview(out, stride, order);
    return {};
}

status session::preview_size(int& columns, int& rows) {
    // Cleared first, so a failed decode leaves the caller with 0 by 0.
    columns = rows = 0;
    if (const status decoded = decode(); !decoded.ok())
        return decoded;
    // This must follow decode(), and it takes the diagonal width from the summary because the
    // engine's own copy is only set once the stages run.
    engine_->expected_preview_size(summary_.fuji_diagonal_width, columns, rows);
    if (columns <= 0 || rows <= 0)
        return {status_code::cannot_decode, status_cause::empty_frame};
    return {};
}

} // namespace tolvex
