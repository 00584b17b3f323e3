// Writers for X3F data: the two image codings (code tree or fixed packing; three Huffman planes)
// and calibration blocks of named parameter and matrix records, plain, scrambled or compressed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvex::test {

// A pixel of three channels as the decoders deliver them (16-bit, possibly negative).
using x3f_pixel = std::array<int16_t, 3>;

// Tree-coded data of the older cameras: the 1024 differences, the 1024 codes (length in the top five
// bits), then rows of codes for the differences between successive pixels of each channel. Every
// difference the picture needs must be in the table. skip_words writes the extra word that SD9 and
// SD10 files hold after a row that ended on a word boundary.
struct x3f_tree_coding {
    std::vector<int16_t> differences;            // 1024
    std::vector<std::pair<int, uint32_t>> codes; // 1024 (length, code bits)
};
// Codes of length 10 for all 1024 entries (a complete tree).
x3f_tree_coding x3f_complete_coding(const std::vector<int16_t>& differences);
std::vector<uint8_t> x3f_tree_encode(const std::vector<x3f_pixel>& pixels, int width, int height,
                                     const x3f_tree_coding& coding, bool skip_words);
// The fixed packing: the differences, then one 32-bit word of three 10-bit indices per pixel.
std::vector<uint8_t> x3f_fixed_encode(const std::vector<x3f_pixel>& pixels, int width, int height,
                                      const std::vector<int16_t>& differences);

// The newer cameras' data: 8 bytes, the 13-pair code table, three plane lengths, planes from byte 48.
std::vector<uint8_t> x3f_planes_encode(const std::vector<x3f_pixel>& pixels, int width, int height);

// A calibration block's records.
struct camf_parameters {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
};
struct camf_matrix {
    std::string name;
    uint32_t element_type = 3;  // 0 and 6: 16-bit values
    std::vector<uint32_t> dims; // as the file lists them: the first is the last dimension
    std::vector<uint32_t> values;
};
std::vector<uint8_t> camf_records(const std::vector<camf_parameters>& parameters,
                                  const std::vector<camf_matrix>& matrices);
// The block as a file stores it at its offset: the 20-byte header (type, wide, high) and the records,
// scrambled for type 2 with the key stream started at high.
std::vector<uint8_t> camf_scrambled_block(const std::vector<uint8_t>& records, uint32_t high);
// Type 4: the records as 12-bit value pairs, Huffman coded like the image planes.
std::vector<uint8_t> camf_compressed_block(const std::vector<uint8_t>& records, uint32_t& wide, uint32_t& high);

} // namespace tolvex::test
