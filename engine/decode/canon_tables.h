// The constant data of the two Canon codings: the CRW code descriptions and the PowerShot 600's
// balance presets, per-site channel scales and colour matrices.
#pragma once

#include <cstdint>

namespace tolvex {

// Three sets; each pairs the description of a block's first code (16 counts, 13 symbols) with the
// description of its later codes (16 counts, 162 symbols, two filler bytes).
inline constexpr int crw_table_sets = 3;
extern const uint8_t crw_first_code_descriptions[crw_table_sets][29];
extern const uint8_t crw_later_code_descriptions[crw_table_sets][180];

// Rows of colour temperature followed by the four channel weights, in rising temperature.
extern const int16_t canon_600_presets[4][5];
// Gain of each photosite by (row mod 4, column mod 2), in units of 1/512.
extern const int16_t canon_600_channel_scale[4][2];
// Three output rows of four camera channels each, in units of 1/1024.
extern const int16_t canon_600_matrices[6][12];

} // namespace tolvex
