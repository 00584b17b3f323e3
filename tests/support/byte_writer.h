// A growable byte buffer with writes in either byte order and patches at earlier offsets:
// the ground every file builder of the tests stands on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::test {

enum class endian { little, big };

class byte_writer {
  public:
    explicit byte_writer(endian order = endian::little) : order_(order) {}

    endian order() const { return order_; }
    void set_order(endian order) { order_ = order; }
    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

    byte_writer& u8(uint8_t value);
    byte_writer& u16(uint16_t value);
    byte_writer& u32(uint32_t value);
    byte_writer& f32(float value);
    byte_writer& f64(double value);
    byte_writer& text(std::string_view value, bool terminate = false);
    byte_writer& raw(const std::vector<uint8_t>& value);
    byte_writer& raw(const uint8_t* data, size_t length);
    byte_writer& fill(size_t count, uint8_t value = 0);
    // Pads with value until size() is a multiple of alignment.
    byte_writer& align(size_t alignment, uint8_t value = 0);

    void patch_u16(size_t offset, uint16_t value);
    void patch_u32(size_t offset, uint32_t value);

  private:
    void put(uint64_t value, int bytes, size_t at);

    endian order_;
    std::vector<uint8_t> bytes_;
};

// Writes bytes to path; throws std::runtime_error when it cannot.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace tolvex::test
