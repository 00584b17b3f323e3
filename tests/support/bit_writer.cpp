// Bit packing for fixtures. Codes are assigned the canonical way: consecutive within a length,
// each length starting at the previous length's next code shifted left by one.
#include "tests/support/bit_writer.h"

#include <cstddef>

namespace tolvex::test {

void bit_writer::emit(uint8_t byte) {
    bytes_.push_back(byte);
    if (stuff_ff_ && byte == 0xFF)
        bytes_.push_back(0);
}

void bit_writer::put(uint32_t value, int n) {
    if (n <= 0)
        return;
    buffer_ = buffer_ << n | (value & ((uint64_t{1} << n) - 1));
    count_ += n;
    while (count_ >= 8) {
        count_ -= 8;
        emit(static_cast<uint8_t>(buffer_ >> count_));
    }
}

void bit_writer::flush(bool pad_with_ones) {
    if (count_ > 0)
        put(pad_with_ones ? 0xFF : 0, 8 - count_);
}

void bit_writer::put_raw_byte(uint8_t value) {
    flush();
    bytes_.push_back(value);
}

huffman_code canonical_code(const uint8_t counts[16], const std::vector<uint8_t>& symbols) {
    huffman_code out;
    uint32_t code = 0;
    std::size_t next = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < counts[len - 1] && next < symbols.size(); ++i) {
            out.code[symbols[next]] = static_cast<uint16_t>(code++);
            out.length[symbols[next]] = static_cast<uint8_t>(len);
            ++next;
        }
        code <<= 1;
    }
    return out;
}

} // namespace tolvex::test
