// Writes frames in the bit-packed layouts cameras use for plain samples: samples most significant
// bit first, gathered in refill units of 8, 16, 24 or 32 bits whose bytes lie little-endian, padding
// at the end of every row, a zero filler byte after every ten samples, interlaced fields and
// swapped columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvex::test {

struct packed_layout {
    int bits = 12;
    int unit = 8;
    // Bytes of the packed bits of one row (fillers not counted); the bits after the samples are padding.
    size_t row_bytes = 0;
    // A zero byte after every ten samples, placed right after the units holding the bits read so far.
    bool filler = false;
    // All even rows first, then all odd rows; the odd ones start at second_field_offset when it is
    // non-zero, else right after the even ones.
    bool fields = false;
    size_t second_field_offset = 0;
    // The sample of column c is written in place c ^ column_xor of its row.
    uint32_t column_xor = 0;
    // The output is padded with zeros to at least this many bytes.
    size_t total_size = 0;
};

// frame: rows x samples_per_row values of layout.bits bits each.
std::vector<uint8_t> pack_samples(const std::vector<uint16_t>& frame, int samples_per_row, int rows,
                                  const packed_layout& layout);

} // namespace tolvex::test

namespace tolvex::test {

// Ten-bit samples four to five bytes: the high eight bits of each, then their low bits in one byte.
// rows x width samples, width a multiple of 4; little-endian files reverse every group of four bytes.
std::vector<uint8_t> pack_ten_bit_groups(const std::vector<uint16_t>& frame, int width, int rows, bool little_endian);

// Rollei's ten-byte groups: five samples of the first five eighths of the frame, with three samples of
// the last three eighths spread over the six high bits of every second byte.
std::vector<uint8_t> pack_rollei_groups(const std::vector<uint16_t>& frame);

} // namespace tolvex::test
