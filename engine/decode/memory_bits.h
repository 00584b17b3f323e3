// Two interchangeable ways for a decoder's hot loop to read an MSB-first bit stream: straight from the
// mapped file while the end is far away, and through the engine's read_bits_huffman for the rest.
#pragma once

#include <cstdint>

#include "engine/core/bit_readers.h"
#include "engine/core/byte_load.h"

namespace tolvex {

// Reads the stream from the file position at construction, 64 bits at a time, without looking for the
// end. That is exact only while the end cannot be reached: a decoder asks has(bytes) before each stretch
// of samples, and once it is refused it calls hand_over() and goes on with shared_bits. With byte
// stuffing on, nothing is read here at all. A plain value: hot loops work on a local copy, which the
// compiler keeps in registers.
class memory_bits {
  public:
    explicit memory_bits(const c_tolvex_core& engine)
        : data_(engine.file->data()), next_(engine.file->position()),
          size_(engine.jpeg_stuffing ? 0 : engine.file->size()), start_(next_) {}

    // True when a stretch of reads consuming at most bytes bytes stays inside the file, whose loads
    // run up to 16 bytes ahead of what was consumed.
    bool has(uint64_t bytes) const { return next_ < size_ && size_ - next_ >= bytes + 16; }

    // Tops the buffer up to at least 56 bits; bytes loaded before are loaded again into the same places.
    void fill() {
        buffer_ |= load_be64(data_ + next_) >> count_;
        next_ += (63 - count_) >> 3;
        count_ |= 56;
    }

    // Fills when fewer than n bits are left: cheaper than fill() when samples are short.
    void fill_for(int n) {
        if (count_ < n)
            fill();
    }

    // The next n bits, 0 <= n <= 32; at most 56 bits between two fills.
    uint32_t bits(int n) {
        uint32_t value = static_cast<uint32_t>(buffer_ >> (63 - n) >> 1);
        buffer_ <<= n;
        count_ -= n;
        return value;
    }

    // One code of a lookup table whose entries are length << 8 | symbol, indexed by the next width bits.
    // The table's lengths must not exceed width.
    uint32_t code(const uint16_t* lookup, int width) {
        uint16_t entry = lookup[buffer_ >> (64 - width)];
        buffer_ <<= entry >> 8;
        count_ -= entry >> 8;
        return entry & 0xFF;
    }

    // The next bits without consuming them (n >= 1), and consuming them afterwards.
    uint32_t peek(int n) const { return static_cast<uint32_t>(buffer_ >> (64 - n)); }
    // The n bits (0 <= n <= 32) that start offset bits ahead, offset + n within the filled bits.
    uint32_t peek_at(int offset, int n) const { return static_cast<uint32_t>(buffer_ << offset >> (63 - n) >> 1); }
    // The number of 0 bits ahead, counting at most limit (< 64) of them.
    int zeros_ahead(int limit) const { return __builtin_clzll(buffer_ | uint64_t{1} << (63 - limit)); }
    void skip(int n) {
        buffer_ <<= n;
        count_ -= n;
    }

    // Leaves read_bits_huffman where this reader stands: the file at the next unread byte, the bits of
    // a partly read byte in its buffer. Also used at the end, so the file stands after the data read.
    void hand_over(c_tolvex_core& engine) {
        uint64_t consumed = (next_ - start_) * 8 - static_cast<uint64_t>(count_);
        uint64_t byte = start_ + (consumed + 7) / 8;
        engine.bit_count = static_cast<int32_t>((byte - start_) * 8 - consumed);
        engine.bit_buffer = engine.bit_count ? data_[byte - 1] : 0;
        engine.marker_flag = 0;
        engine.seek_file(static_cast<int64_t>(byte));
        size_ = 0;
    }

  private:
    const uint8_t* data_;
    uint64_t next_;
    uint64_t size_;
    uint64_t start_;
    uint64_t buffer_ = 0;
    int count_ = 0;
};

// The same reads through the engine's shared reader, which handles the end of the file, markers and
// byte stuffing.
class shared_bits {
  public:
    explicit shared_bits(c_tolvex_core& engine) : engine_(engine) {}
    void fill_for(int) {}
    uint32_t bits(int n) { return engine_.read_bits_huffman(n, nullptr); }
    uint32_t code(const uint16_t* lookup, int width) { return engine_.read_bits_huffman(width, lookup); }

  private:
    c_tolvex_core& engine_;
};

} // namespace tolvex
