// Constant camera knowledge that identification consults: maker spellings, the cameras known only by
// the exact size of their files, and the per-sensor margins of Canon and Panasonic frames.
#pragma once

#include <cstdint>

#include "engine/core/routine_slots.h"

namespace tolvex {

// Spellings that stand for one maker; a make text containing one of them becomes exactly that entry.
inline constexpr int maker_name_count = 17;
extern const char* const maker_names[maker_name_count];

struct camera_size_row {
    uint32_t file_size;
    const char* maker;
    const char* model;
};
inline constexpr int camera_size_count = 88;
extern const camera_size_row camera_size_table[camera_size_count];

// A Canon body that a unique_id names more exactly than the frame width does.
struct canon_uid_case {
    uint32_t unique_id;
    const char* matrix_model; // null: no colour data of its own
    uint16_t top_margin;      // 0: the row's margin stands
    uint16_t left_margin;
    int16_t height_change;
};

// Visible area of a Canon frame, found by its stored width. Zero sizes keep what the container gave.
struct canon_margin_row {
    uint16_t raw_width;
    uint16_t height, width;
    int16_t height_change;
    uint16_t top_margin, left_margin;
    uint32_t cfa_pattern; // 0: unchanged
    bool crop;            // the margins come out of the height and width
    canon_uid_case cases[3];
};
inline constexpr int canon_margin_count = 25;
extern const canon_margin_row canon_margin_table[canon_margin_count];

// Panasonic sensors with their stored size, the first visible column and row, and the size corrections.
struct panasonic_margin_row {
    int16_t raw_width, raw_height, left_margin, top_margin, width_change, height_change;
};
inline constexpr int panasonic_margin_count = 23;
extern const panasonic_margin_row panasonic_margin_table[panasonic_margin_count];

// Canon compacts whose frame only the model name reveals; all store 10-bit packed samples.
struct powershot_frame_row {
    const char* model;
    uint16_t height, width, raw_height, raw_width, top_margin, left_margin;
    uint32_t cfa_pattern;   // 0: unchanged
    uint32_t decoder_flags; // 0: the older layout with 40 and 10 bits; else the newer one with these flags
};
inline constexpr int powershot_frame_count = 16;
extern const powershot_frame_row powershot_frame_table[powershot_frame_count];

// Cameras (mostly CASIO) known by the model, or by the size key when model is null, whose frame the
// row describes. Zero fields leave the engine's value alone.
struct camera_frame_row {
    const char* model;
    uint32_t size_key;
    uint16_t height, width, raw_height, raw_width, left_margin;
    uint32_t raw_data_offset, white_level, cfa_pattern, decoder_flags;
    int32_t bits_per_sample, orientation;
    decoder_id decoder;
};
inline constexpr int camera_frame_count = 22;
extern const camera_frame_row camera_frame_table[camera_frame_count];

} // namespace tolvex
