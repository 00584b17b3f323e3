// Byte-order aware appends and patches for the test builders.
// Patching lets a builder write an offset before it knows where the data will land.
#include "tests/support/byte_writer.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tolvex::test {

// Appends pass the current size as the position and patches an earlier offset. A range reaching
// past the end grows the buffer, which is how appends get their room.
void byte_writer::put(uint64_t value, int bytes, size_t at) {
    if (at + bytes > bytes_.size())
        bytes_.resize(at + bytes);
    for (int i = 0; i < bytes; ++i) {
        // The order is looked up at each write, so set_order affects only later values. 0x1234 in
        // two bytes becomes 34 12 in little-endian order and 12 34 in big-endian.
        int shift = order_ == endian::little ? 8 * i : 8 * (bytes - 1 - i);
        bytes_[at + i] = static_cast<uint8_t>(value >> shift);
    }
}

byte_writer& byte_writer::u8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

byte_writer& byte_writer::u16(uint16_t value) {
    put(value, 2, bytes_.size());
    return *this;
}

byte_writer& byte_writer::u32(uint32_t value) {
    put(value, 4, bytes_.size());
    return *this;
}

byte_writer& byte_writer::f32(float value) {
    uint32_t bits;
    // Copying the bit pattern into an integer lets the value go through the same byte ordering as
    // integers.
    std::memcpy(&bits, &value, 4);
    return u32(bits);
}

byte_writer& byte_writer::f64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    put(bits, 8, bytes_.size());
    return *this;
}

byte_writer& byte_writer::text(std::string_view value, bool terminate) {
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    if (terminate)
        bytes_.push_back(0);
    return *this;
}

byte_writer& byte_writer::raw(const std::vector<uint8_t>& value) {
    return raw(value.data(), value.size());
}

// Bytes are copied as they are; the writer's order plays no part here.
byte_writer& byte_writer::raw(const uint8_t* data, size_t length) {
    bytes_.insert(bytes_.end(), data, data + length);
    return *this;
}

byte_writer& byte_writer::fill(size_t count, uint8_t value) {
    bytes_.insert(bytes_.end(), count, value);
    return *this;
}

byte_writer& byte_writer::align(size_t alignment, uint8_t value) {
    // Alignment is counted from the start of this buffer and must not be zero, being a divisor.
    // Size 5 with alignment 4 gains three bytes; an aligned size gains none.
    while (bytes_.size() % alignment)
        bytes_.push_back(value);
    return *this;
}

void byte_writer::patch_u16(size_t offset, uint16_t value) {
    put(value, 2, offset);
}

void byte_writer::patch_u32(size_t offset, uint32_t value) {
    put(value, 4, offset);
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers both steps: a stream that failed to open stays failed through the write.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace tolvex::test
