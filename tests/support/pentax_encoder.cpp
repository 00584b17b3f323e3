// The PEF coder: canonical codes from a list of lengths, written into the maker data left-aligned in
// 12 bits, then the samples as code plus JPEG-style difference bits.
#include "tests/support/pentax_encoder.h"

#include <stdexcept>

#include "tests/support/bit_writer.h"
#include "tests/support/difference_coding.h"

namespace tolvex::test {

namespace {

// Lists the symbols by rising code length and, within one length, by rising index, the order a
// canonical code is numbered in. A length of 0 or above 16 matches no pass, so that symbol gets no
// code.
huffman_code code_from_lengths(const std::vector<uint8_t>& code_lengths) {
    uint8_t counts[16] = {};
    std::vector<uint8_t> symbols;
    for (int len = 1; len <= 16; ++len)
        for (size_t s = 0; s < code_lengths.size(); ++s)
            if (code_lengths[s] == len) {
                ++counts[len - 1];
                symbols.push_back(static_cast<uint8_t>(s));
            }
    return canonical_code(counts, symbols);
}

} // namespace

std::vector<uint8_t> pentax_default_code_lengths() {
    // Thirteen entries let pentax_encode accept differences from -4095 to 4095.
    return {3, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10};
}

std::vector<uint8_t> pentax_maker_data(const std::vector<uint8_t>& code_lengths, endian order) {
    huffman_code code = code_from_lengths(code_lengths);
    byte_writer w(order);
    // The count is stored 4 too high and modulo 16: 13 lengths give 17 & 15 = 1. After the 12
    // filler bytes the codes start at byte 14.
    w.u16(static_cast<uint16_t>((code_lengths.size() + 4) & 15)).fill(12);
    // The shift puts each code's first bit at bit 11, so 3-bit 101 becomes 0xA00. A length above
    // 12 would make it negative.
    for (size_t s = 0; s < code_lengths.size(); ++s)
        w.u16(static_cast<uint16_t>(code.code[s] << (12 - code_lengths[s])));
    for (uint8_t len : code_lengths)
        w.u8(len);
    return w.take();
}

pentax_stream pentax_encode(const std::vector<uint16_t>& values, int width, int height, endian order,
                            const std::vector<uint8_t>& code_lengths) {
    huffman_code code = code_from_lengths(code_lengths);
    bit_writer bits;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            size_t at = static_cast<size_t>(row) * width + col;
            // Predicts from two samples to the left, in the first two columns from two rows up,
            // and in the top left 2 x 2 corner from 0.
            int predicted = col >= 2 ? values[at - 2] : row >= 2 ? values[at - 2 * static_cast<size_t>(width)] : 0;
            int diff = values[at] - predicted;
            int len = difference_length(diff);
            if (len >= static_cast<int>(code_lengths.size()))
                throw std::runtime_error("pentax_encode: difference longer than the code set");
            bits.put(code.code[len], code.length[len]);
            bits.put(difference_bits(diff, len), len);
        }
    return {pentax_maker_data(code_lengths, order), bits.take()};
}

} // namespace tolvex::test
