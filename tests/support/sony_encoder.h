// Builds the three Sony sample codings: SRF files with their two keys and encrypted rows, the
// column-wise ARW difference chain, and ARW2 rows of 16-pixel blocks.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

// The key stream the SRF samples and the SR2 private area are encrypted with, XORed over words given
// as big-endian numbers; start re-initialises it from key.
class sony_keystream {
  public:
    void apply(std::vector<uint32_t>& words, bool start, uint32_t key);

  private:
    uint32_t pad_[128] = {};
    uint32_t index_ = 0;
};

// A whole SRF file: the sample key hidden at offset 164600 under the first key, whose place is given
// by the byte at 200896; width x height 16-bit samples (width even) at data_offset, clear of both.
std::vector<uint8_t> srf_file(const std::vector<uint16_t>& samples, int width, int height, uint32_t data_offset,
                              uint32_t first_key, uint32_t sample_key);

// The ARW chain: columns from the right, in each the even rows, then the odd ones (only the even ones
// when height is odd), each value sent as its difference from the one before.
std::vector<uint8_t> arw_encode(const std::vector<uint16_t>& values, int width, int height);

struct arw2_rows {
    std::vector<uint8_t> bytes;
    // The 11-bit values the blocks hold: the input, or as close as a block's shift allows.
    std::vector<uint16_t> decoded;
};

// 11-bit values (width a multiple of 32, little-endian blocks): each 32 columns are two blocks, the
// even columns, then the odd ones.
arw2_rows arw2_encode(const std::vector<uint16_t>& values, int width, int height);

} // namespace tolvex::test
