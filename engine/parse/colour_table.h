// The built-in per-camera colour data that lookup_camera_matrix searches.
// Kept apart from the code so the table can grow without touching the lookup.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvex {

struct colour_table_entry {
    // Compared with "make model" for its own length only.
    std::string_view prefix;
    // 0 leaves the level the parsers found.
    uint16_t black;
    uint16_t white;
    // Camera-from-XYZ times 10000, one row of three per camera colour; a first value of 0 means no matrix.
    int16_t camera_xyz[12];
};

inline constexpr int colour_table_size = 368;
extern const colour_table_entry colour_table[colour_table_size];

// The first entry whose prefix begins name, or null.
const colour_table_entry* find_colour_entry(std::string_view name);

} // namespace tolvex
