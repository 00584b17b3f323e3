// Builds compressed NEF data: the maker-data block with version, seeds, curve and split row, and the
// Huffman-coded difference stream, choosing for each difference a code of the current table.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/byte_writer.h"

namespace tolvex::test {

struct nikon_meta {
    uint8_t version[2] = {0x46, 0x30};
    uint16_t seeds[2][2] = {};
    // Written after the count; a sampled curve (version 0x44 0x20) holds only its points.
    std::vector<uint16_t> curve;
    // Written at offset 562 unless the curve reaches there.
    uint16_t split_row = 0;
};

std::vector<uint8_t> nikon_meta_block(const nikon_meta& meta, endian order);

struct nikon_stream {
    std::vector<uint8_t> bytes;
    // What a decoder rebuilds: the input, except where a code drops low bits of a difference.
    std::vector<uint16_t> decoded;
};

// Codes width x height curve indices row by row with table (0 ... 5), switching to table + 1 from
// split_row when it is non-zero. Differences a table codes only approximately are sent as close as it
// allows, and the stream goes on from the value the decoder will have.
nikon_stream nikon_encode(const std::vector<uint16_t>& values, int width, int height, const uint16_t seeds[2][2],
                          int table, int split_row = 0);

} // namespace tolvex::test
