// Packs 10-bit samples the way the PowerShot 600 stores them: 1120-byte rows of ten-byte groups
// of eight samples, all even rows of the frame first, then all odd rows.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

inline constexpr int canon_600_row_samples = 896;
inline constexpr int canon_600_row_bytes = 1120;

// One stored row of canon_600_row_samples samples (the low 10 bits of each are kept).
std::vector<uint8_t> canon_600_row(const uint16_t* samples);
// A whole frame: samples holds height rows of canon_600_row_samples, in frame order.
std::vector<uint8_t> canon_600_frame(const std::vector<uint16_t>& samples, int height);

} // namespace tolvex::test
