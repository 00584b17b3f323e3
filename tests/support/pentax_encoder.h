// Builds Huffman-coded PEF data: the maker-data block that carries the code table, and the stream of
// codes and difference bits on the per-colour predictor chains.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/byte_writer.h"

namespace tolvex::test {

struct pentax_stream {
    std::vector<uint8_t> maker_data;
    std::vector<uint8_t> bytes;
};

// Code lengths for difference lengths 0 ... 12, short ones for the usual small differences.
std::vector<uint8_t> pentax_default_code_lengths();

// The maker-data block for codes of the given bit lengths (one per difference length, canonical order).
std::vector<uint8_t> pentax_maker_data(const std::vector<uint8_t>& code_lengths, endian order);

// Codes width x height samples exactly; every difference's length must have a code.
pentax_stream pentax_encode(const std::vector<uint16_t>& values, int width, int height, endian order,
                            const std::vector<uint8_t>& code_lengths = pentax_default_code_lengths());

} // namespace tolvex::test
