// MSB-first bit writing with optional JPEG byte stuffing, and canonical Huffman code assignment
// from a 16-count description: what every entropy-coded fixture of the tests is written with.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

class bit_writer {
  public:
    explicit bit_writer(bool stuff_ff = false) : stuff_ff_(stuff_ff) {}

    // Appends the low n bits of value (n <= 32), most significant first.
    void put(uint32_t value, int n);
    // Pads the last byte with 1 bits (the JPEG convention) or 0 bits.
    void flush(bool pad_with_ones = true);
    // Writes a byte directly (a marker), flushing first.
    void put_raw_byte(uint8_t value);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> take() {
        flush();
        return std::move(bytes_);
    }

  private:
    void emit(uint8_t byte);

    bool stuff_ff_;
    uint64_t buffer_ = 0;
    int count_ = 0;
    std::vector<uint8_t> bytes_;
};

// A canonical code: for every symbol its code and length (0 = symbol has no code).
struct huffman_code {
    uint16_t code[256] = {};
    uint8_t length[256] = {};
};

// counts[0] is the number of 1-bit codes ... counts[15] of 16-bit codes; symbols in code order.
huffman_code canonical_code(const uint8_t counts[16], const std::vector<uint8_t>& symbols);

} // namespace tolvex::test
