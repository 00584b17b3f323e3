// Encodes sensor samples the way CRW files store them: differences in 64-sample blocks coded with
// one of the three code-table sets, 0xFF stuffing, and optionally an area of the two low bits.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

// Where the raw data of a CRW file begins: right after its 26-byte container header.
inline constexpr int crw_raw_data_offset = 26;

struct crw_encoding {
    int table_set = 0;
    // With low bits the samples are 12-bit: the high ten are coded, the low two go to their own area.
    bool low_bits = false;
};

// samples: raw_height rows of raw_width, row-major. Returns what a CRW file holds from
// crw_raw_data_offset on: the low-bit area (when asked for), 514 zero bytes, then the coded blocks.
std::vector<uint8_t> encode_crw_raw_data(const std::vector<uint16_t>& samples, int raw_width, int raw_height,
                                         const crw_encoding& how);

} // namespace tolvex::test
