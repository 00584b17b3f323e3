// The session's decoding: the sample buffers under the open's budget, the decoder, the working image with its
// black and white balance, the backup every preview starts from, and the summary of the file's colour.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/core/session.h"

namespace tolvex {

namespace {

constexpr uint64_t working_pixel_bytes = sizeof(working_pixel);

template <class T> owned_buffer<T[]> zeroed(uint64_t count, uint64_t size) {
    return owned_buffer<T[]>(static_cast<T*>(guarded_calloc(count, size)));
}

// Foveon files other than those of the plane coding are calibrated at open.
bool needs_foveon_processing(const c_tolvex_core& e) {
    return e.is_foveon != 0 && e.raw_decoder != decoder_id::decode_foveon_dp;
}

} // namespace

void session::release_working_buffers() {
    engine_->image.reset();
    engine_->image_bytes = 0;
    engine_->meta_buffer.reset();
    backup_.reset();
    backup_bytes_ = 0;
}

void session::release_open_buffers() {
    release_working_buffers();
    engine_->raw_image.reset();
}

bool session::allocation_budget::admits(uint64_t units, uint64_t bytes) const {
    // Buffer sizes are kept in 32-bit fields.
    constexpr uint64_t largest_buffer = INT32_MAX;
    return units <= frame_limit && bytes <= largest_buffer && bytes <= ceiling - std::min(ceiling, committed);
}

status session::decode() {
    if (!engine_)
        return status_code::file_not_opened;
    if (decode_tried_)
        return decode_status_;
    decode_tried_ = true;
    try {
        decode_status_ = prepare();
    } catch (const c_tolvex_core::c_tolvex_internal_exception& error) {
        decode_status_ = error.code;
    } catch (...) {
        // An allocation failure of a stage after the decoder ends the open as one inside the decoder does.
        release_working_buffers();
        decode_status_ = status_code::memory_operation;
    }
    // Whatever the failure left, no preview may start from a backup the open did not finish.
    if (!decode_status_.ok()) {
        backup_.reset();
        backup_bytes_ = 0;
    }
    return decode_status_;
}

status session::decode_samples() {
    if (!engine_)
        return status_code::file_not_opened;
    allocation_budget budget;
    try {
        return decode_samples(budget);
    } catch (...) {
        release_working_buffers();
        return status_code::memory_operation;
    }
}

session::decoder_output session::decoder_samples() const {
    if (!engine_)
        return {};
    const c_tolvex_core& e = *engine_;
    if (e.raw_image)
        return {e.raw_image.get(), e.raw_width, e.raw_height, 1};
    if (!e.image || e.image_width == 0)
        return {};
    // A decoder that writes pixels of its own may leave fewer rows than the working height.
    const uint64_t rows = std::min<uint64_t>(e.image_height, e.image_bytes / working_pixel_bytes / e.image_width);
    return {e.image[0], e.image_width, static_cast<uint32_t>(rows), 4};
}

status session::decodability() const {
    if (!engine_)
        return status_code::file_not_opened;
    if (decode_tried_)
        return decode_status_;
    if (const status_cause why = engine_->frame_refusal(); why != status_cause::none)
        return {status_code::cannot_decode, why};
    return {};
}

status session::decode_samples(allocation_budget& budget) {
    c_tolvex_core& e = *engine_;
    release_open_buffers();
    data_present_ = 1;

    // A frame without photosites, without data or far larger than the file cannot be decoded at all; the rule
    // for the last is in frame_budget.cpp. The budget below only keeps all buffers under the ceiling.
    if (const status_cause why = e.frame_refusal(); why != status_cause::none) {
        if (why == status_cause::data_missing)
            data_present_ = 0;
        return {status_code::cannot_decode, why};
    }
    budget = {e.plausible_frame_limit(), allocation_ceiling(), 0};
    const uint64_t working_pixels = uint64_t{e.image_height} * e.image_width;
    uint64_t n;
    if (e.cfa_pattern == 0 && e.colors != 1) {
        // Decoders of full-colour pixels write the working image themselves.
        n = working_pixels * working_pixel_bytes;
        if (budget.admits(working_pixels, 2 * n)) {
            e.image = zeroed<working_pixel>(working_pixels, working_pixel_bytes);
            backup_ = zeroed<working_pixel>(working_pixels, working_pixel_bytes);
        }
    } else {
        n = e.frame_samples() * 2;
        // Assembly will need the working image and its backup beside the frame.
        const uint64_t later = 2 * working_pixels * working_pixel_bytes;
        if (budget.admits(uint64_t{e.raw_height} * e.raw_width, n + later) && working_pixels <= budget.frame_limit)
            e.allocate_frame();
    }
    if (!e.image && !e.raw_image)
        return status_code::out_of_memory;
    budget.committed = e.image ? 2 * n : n;
    backup_bytes_ = n;
    e.image_bytes = static_cast<uint32_t>(n);

    if (e.meta_length) {
        // Maker metadata is read from the file, so it cannot be longer than the file.
        if (e.file && e.meta_length > e.file->size()) {
            release_open_buffers();
            return {status_code::cannot_decode, status_cause::file_too_short};
        }
        if (budget.admits(0, e.meta_length))
            e.meta_buffer.reset(static_cast<uint8_t*>(guarded_malloc(e.meta_length, 1)));
        if (!e.meta_buffer) {
            release_open_buffers();
            return status_code::out_of_memory;
        }
        budget.committed += e.meta_length;
    }

    if (!e.file) {
        release_open_buffers();
        return status_code::file_not_opened;
    }
    if (e.seek_file(e.raw_data_offset) != 0) {
        release_open_buffers();
        return status_code::unexpected;
    }
    const c_tolvex_core::decoder_routine decoder = c_tolvex_core::decoder_routine_of(e.raw_decoder);
    if (!decoder) {
        release_open_buffers();
        return status_code::file_not_opened;
    }
    try {
        e.begin_data_measure();
        (e.*decoder)();
    } catch (...) {
        release_working_buffers();
        return status_code::memory_operation;
    }
    // Missing data decodes as filler; a frame the file held nothing of is no picture at all.
    data_present_ = e.data_present();
    if (data_present_ == 0) {
        release_open_buffers();
        return {status_code::cannot_decode, status_cause::data_missing};
    }
    // The compressed Phase One decoder corrects its own samples; the plain one needs the file for it.
    if (e.raw_decoder == decoder_id::decode_phase_one)
        e.correct_phase_one();
    // The Foveon processing after assembly works from the calibration block, which only the file holds.
    if (needs_foveon_processing(e))
        e.read_camf_data();
    e.file.reset();

    const int s = e.half_size_shift;
    e.image_height = static_cast<uint16_t>((e.height + s) >> s);
    e.image_width = static_cast<uint16_t>((e.width + s) >> s);
    return {};
}

status session::prepare() {
    c_tolvex_core& e = *engine_;
    allocation_budget budget;
    if (const status decoded = decode_samples(budget); !decoded.ok())
        return decoded;
    const uint64_t pixels = uint64_t{e.image_height} * e.image_width;
    if (e.raw_image) {
        const uint64_t n = pixels * working_pixel_bytes;
        budget.committed = e.frame_samples() * 2 + e.meta_length;
        // Room for a second image is still asked for: the first preview makes one beside the backup.
        if (budget.admits(pixels, 2 * n)) {
            // Over the frame wherever its rows allow it: a second block would be faulted in and zeroed afresh.
            const bool in_place = e.assembles_in_place();
            if (!in_place)
                e.image = zeroed<working_pixel>(pixels, working_pixel_bytes);
            if (in_place || e.image)
                e.assemble_working_image();
        }
        e.raw_image.reset();
        backup_bytes_ = n;
        e.image_bytes = static_cast<uint32_t>(n);
    } else if (e.image && !backup_) {
        // A decoder that replaced the frame by pixels of its own (four-shot files) still needs a backup.
        const uint64_t n = pixels * working_pixel_bytes;
        budget.committed = n + e.meta_length;
        if (!budget.admits(pixels, n)) {
            release_working_buffers();
            return status_code::out_of_memory;
        }
        backup_bytes_ = n;
        e.image_bytes = static_cast<uint32_t>(n);
    }
    if (!e.image)
        return status_code::out_of_memory;

    if (e.zeroes_are_bad)
        e.remove_zero_pixels();
    e.use_camera_wb = 1;
    e.fold_channel_black();
    // The settings offer the levels as assembly left them; white balance takes the black out of the white.
    summary_.assembled_black = e.black_level;
    summary_.assembled_white = e.white_level;
    if (e.is_foveon == 0) {
        e.apply_white_balance();
    } else if (e.raw_decoder == decoder_id::decode_foveon_dp) {
        const uint64_t values = std::min<uint64_t>(uint64_t{e.height} * e.width, e.image_bytes / working_pixel_bytes);
        for (uint64_t i = 0; i < values; ++i)
            for (uint16_t& value : e.image[i])
                if (static_cast<int16_t>(value) < 0)
                    value = 0;
    } else {
        // The calibration crops the picture: the working size becomes what it leaves.
        e.process_foveon();
        e.image_height = e.height;
        e.image_width = e.width;
    }

    open_summary& s = summary_;
    const int colors = std::clamp(e.colors, 1, 4);
    s.white_level = e.white_level;
    s.black_level = e.black_level;
    std::copy(e.scale_multipliers, e.scale_multipliers + 4, s.default_multipliers);
    c_tolvex_core::normalize_multipliers(s.default_multipliers, colors);
    if (colors == 3)
        s.default_multipliers[3] = 0;
    std::memcpy(s.camera_to_rgb, e.camera_to_rgb, sizeof s.camera_to_rgb);
    s.fuji_diagonal_width = e.fuji_diagonal_width;
    s.colors = e.colors;
    double camera_columns[4][3];
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 3; ++j)
            camera_columns[c][j] = e.camera_to_rgb[j][c];
    c_tolvex_core::pseudo_inverse(camera_columns, s.rgb_to_camera, colors);

    if (e.image_bytes < backup_bytes_) {
        release_open_buffers();
        return status_code::memory_manipulation;
    }
    // The working image becomes the backup: every preview starts from a copy of its own, so nothing ever
    // writes into this one again.
    backup_ = std::move(e.image);

    s.width = e.width;
    s.height = e.height;
    float estimate_input[4];
    std::copy(s.default_multipliers, s.default_multipliers + 4, estimate_input);
    c_tolvex_core::temperature_estimate estimate =
        c_tolvex_core::estimate_temperature(estimate_input, colors, s.camera_to_rgb, s.default_multipliers, colors);
    // One colour gives the estimate no red-to-green ratio: such files start from the temperature of grey.
    if (!std::isfinite(estimate.temperature) || !std::isfinite(estimate.green))
        estimate = c_tolvex_core::rgb_to_temperature(1, 1, 1);
    s.temperature = estimate.temperature;
    s.green = estimate.green;
    // A calibration's crop may leave nothing of the picture.
    if (e.image_width == 0 || e.image_height == 0)
        return {status_code::cannot_decode, status_cause::empty_frame};
    return {};
}

} // namespace tolvex
