// The values a directory or a maker note collects while its entries are read: they combine only at the
// end of that directory (colour) or between neighbouring tags (white-balance index, version, key).
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace tolvex {

// The per-colour tables hold four colours; `colors` comes from the file and may say anything.
inline int colour_count(const c_tolvex_core& e) {
    return e.colors < 0 ? 0 : e.colors > 4 ? 4 : e.colors;
}

struct tiff_directory_values {
    // Record of this directory; once the slot is pushed past the table the tags write into scratch.
    int32_t slot = 0;
    tiff_directory scratch;
    tiff_directory& record(c_tolvex_core& e) { return slot >= 0 && slot < 10 ? e.tiff_ifds[slot] : scratch; }

    uint8_t cfa_bytes[16] = {};
    int32_t cfa_length = 16;
    uint8_t plane_colours[4] = {0, 1, 2, 3};
    int32_t repeat_rows = 1;
    int32_t repeat_columns = 1;

    double colour_matrix[4][3] = {};
    bool matrix_read = false;
    double calibration[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double analog_balance[4] = {1, 1, 1, 1};
    double as_shot_neutral[4] = {};
    double white_point[3] = {1, 1, 1};

    uint32_t sony_offset = 0;
    uint32_t sony_length = 0;
    uint32_t sony_key = 0;
    uint32_t imacon_length = 0;
};

struct maker_note_values {
    uint32_t white_balance_index = 0;
    uint32_t serial = 0;
    int32_t ver97 = 0;
    uint8_t colour_block[324] = {};
    // The note's own byte order, restored before every entry.
    uint16_t note_order = 0;
};

} // namespace tolvex
