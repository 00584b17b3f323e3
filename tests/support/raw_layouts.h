// Writers of the small fixed sample layouts of single camera families: Phase One's scrambled pairs
// and Kodak DC120's rotated rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvex::test {

// 16-bit samples as a Phase One file with format f stores them under key words a and b: every pair
// exchanges the bits of mask (0x5555 for format 1, else 0x1354) and is XORed with (a, b). Format 0
// stores them as they are. The result is in host order; the caller writes it in the file's order.
std::vector<uint16_t> scramble_phase_one(std::vector<uint16_t> samples, uint32_t format, uint16_t a, uint16_t b);

// Kodak DC120 rows: 848 bytes each, sample col of row r at byte (col + shift(r)) mod 848.
std::vector<uint8_t> rotate_dc120_rows(const std::vector<uint8_t>& frame, int width, int rows);

} // namespace tolvex::test
