// Constant tables of the Kodak and QuickTake codings: QuickTake steps and output curve, the RADC
// code tables and linearisation, and the code descriptions of the 262 coding.
#pragma once

#include <cstdint>

namespace tolvex::kodak {

extern const int16_t quicktake_green_step[16];
extern const int16_t quicktake_colour_step[6][4];
extern const uint16_t quicktake_curve[256];

// RADC tables 0 ... 17 as (length, value) pairs; each pair fills 256 >> length entries.
struct radc_pairs {
    uint8_t count;
    int8_t pairs[9][2];
};
extern const radc_pairs radc_code_pairs[18];

// Knots of the RADC linearisation, joined by straight segments.
extern const uint16_t radc_curve_knots[6][2];

// The 262 coding's two code descriptions: 16 counts, then ten symbols.
extern const uint8_t kodak_262_codes[2][26];

} // namespace tolvex::kodak
