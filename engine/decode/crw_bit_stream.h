// The CRW coded stream read straight from the mapped file, eight bytes at a time where no 0xFF is near,
// and the block reader on top of it. Every value is the one read_bits_huffman gives on the same bytes.
#pragma once

#include <cstdint>

#include "engine/core/byte_load.h"

namespace tolvex {

inline constexpr int crw_block_samples = 64;
// Differences land at positions up to 63 + 15: a block's difference array has room for them, so no
// position needs a test. Only the first 64 are samples.
inline constexpr int crw_difference_room = crw_block_samples + 16;

// A 12-bit look at the stream settles most codes together with their difference bits.
inline constexpr int crw_quick_bits = 12;

struct crw_quick_entry {
    int16_t difference;
    uint8_t bits;
    // A zero run of 0 ... 15 before the difference, or one of the two actions below.
    uint8_t action;
};
inline constexpr uint8_t crw_quick_end = 16;  // the block ends
inline constexpr uint8_t crw_quick_none = 17; // code and difference too long: read through the full table

// The table of a block's later codes, built by build_huffman_table (entry 0 is its peek width), with
// its quick form.
struct crw_block_code {
    const uint16_t* table;
    crw_quick_entry quick[1 << crw_quick_bits];
};

// The quick form of the table of a block's later codes, for which symbol 0 ends the block.
inline void build_crw_block_code(crw_block_code& code, const uint16_t* table) {
    code.table = table;
    int width = table[0];
    for (uint32_t v = 0; v < (1u << crw_quick_bits); ++v) {
        uint32_t index = width >= crw_quick_bits ? v << (width - crw_quick_bits) : v >> (crw_quick_bits - width);
        int length = table[1 + index] >> 8;
        int symbol = table[1 + index] & 0xFF;
        int size = symbol == 0xFF ? 0 : symbol & 15;
        crw_quick_entry& q = code.quick[v];
        if (length + size > crw_quick_bits) {
            q = {0, 0, crw_quick_none};
        } else if (symbol == 0) {
            q = {0, static_cast<uint8_t>(length), crw_quick_end};
        } else {
            int d = 0;
            if (size > 0) {
                d = static_cast<int>(v >> (crw_quick_bits - length - size)) & ((1 << size) - 1);
                if ((d & (1 << (size - 1))) == 0)
                    d -= (1 << size) - 1;
            }
            // A 0xFF steps over one position, which holds 0 anyway.
            int run = symbol == 0xFF ? 0 : symbol >> 4;
            q = {static_cast<int16_t>(d), static_cast<uint8_t>(length + size), static_cast<uint8_t>(run)};
        }
    }
}

// MSB-first bits with 0xFF 0x00 stuffing. The stream ends at the end of the data or at a 0xFF followed
// by anything but 0x00 (a marker, or the end). Bits past the end read as zeros; once a read has taken
// more bits than the stream holds, it is overdrawn and every later read gives 0.
class crw_bit_stream {
  public:
    crw_bit_stream(const uint8_t* data, uint64_t size, uint64_t position)
        : data_(data), size_(size), position_(position) {}

    bool overdrawn() const { return count_ < 0; }
    // Overdrawn at the end of the file rather than at a marker: the file was cut inside the data.
    bool ran_past_end() const { return count_ < 0 && position_ >= size_; }

    // One code of a table built by build_huffman_table.
    uint32_t code(const uint16_t* table) {
        int width = table[0];
        if (count_ < 0 || width == 0)
            return 0;
        if (count_ < width)
            refill();
        uint16_t entry = table[1 + (buffer_ >> (64 - width))];
        consume(entry >> 8);
        return entry & 0xFF;
    }

    // n = 1 ... 25 bits as an unsigned number.
    uint32_t bits(int n) {
        if (count_ < 0)
            return 0;
        if (count_ < n)
            refill();
        uint32_t value = static_cast<uint32_t>(buffer_ >> (64 - n));
        consume(n);
        return value;
    }

    // One code at block position i, read code by code. Returns the next position, or
    // crw_block_samples when the block ends: symbol 0 ends it only after the first code, and 0xFF
    // merely steps over a position.
    int read_code_exactly(const uint16_t* table, int i, uint16_t* difference) {
        uint32_t symbol = code(table);
        if (symbol == 0 && i > 0)
            return crw_block_samples;
        if (symbol == 0xFF)
            return i + 1;
        i += static_cast<int>(symbol >> 4);
        int size = static_cast<int>(symbol & 15);
        if (size > 0) {
            int d = static_cast<int>(bits(size));
            if ((d & (1 << (size - 1))) == 0)
                d -= (1 << size) - 1;
            difference[i] = static_cast<uint16_t>(d);
        }
        return i + 1;
    }

    // The differences of one block into difference (crw_difference_room entries, cleared by the
    // caller). The first code, once per block, is read code by code. For the later ones the stream
    // state stays in registers: one top-up from a word without 0xFF gives the 48 bits four quick codes
    // can take, so those run without checks. Near the end of the data, and for long codes, the block
    // goes on code by code.
    void read_block(const uint16_t* first_table, const crw_block_code& later, uint16_t* difference) {
        int i = read_code_exactly(first_table, 0, difference);
        uint64_t buffer = buffer_;
        int count = count_;
        uint64_t position = position_;
        while (i < crw_block_samples) {
            if (count <= 56) {
                uint64_t word = 0;
                int take = (64 - count) >> 3;
                bool clean = !ended_ && size_ >= 8 && position <= size_ - 8;
                if (clean) {
                    word = load_be64(data_ + position);
                    uint64_t inverted = ~word | (~uint64_t{0} >> (8 * take - 1) >> 1);
                    clean = ((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) == 0;
                }
                if (clean) {
                    buffer |= word >> (64 - 8 * take) << (64 - 8 * take - count);
                    position += static_cast<uint64_t>(take);
                    count += 8 * take;
                } else {
                    buffer_ = buffer;
                    count_ = count;
                    position_ = position;
                    refill();
                    buffer = buffer_;
                    count = count_;
                    position = position_;
                }
            }
            if (count >= 4 * crw_quick_bits) {
                int k = 0;
                for (; k < 4 && i < crw_block_samples; ++k) {
                    crw_quick_entry q = later.quick[buffer >> (64 - crw_quick_bits)];
                    if (q.action >= crw_quick_end) {
                        if (q.action == crw_quick_none)
                            break;
                        buffer <<= q.bits;
                        count -= q.bits;
                        i = crw_block_samples;
                        break;
                    }
                    buffer <<= q.bits;
                    count -= q.bits;
                    i += q.action;
                    difference[i++] = static_cast<uint16_t>(q.difference);
                }
                if (k == 4 || i >= crw_block_samples)
                    continue;
            }
            buffer_ = buffer;
            count_ = count;
            position_ = position;
            i = read_code_exactly(later.table, i, difference);
            buffer = buffer_;
            count = count_;
            position = position_;
        }
        buffer_ = buffer;
        count_ = count;
        position_ = position;
    }

    // At least 57 unread bits afterwards unless the stream has ended.
    void refill() {
        while (count_ <= 56 && !ended_) {
            if (size_ >= 8 && position_ <= size_ - 8) {
                uint64_t word = load_be64(data_ + position_);
                int take = (64 - count_) >> 3;
                // A 0xFF among the bytes taken needs the byte-wise path; the bytes left over are
                // made non-zero in the inverted word so that they never count.
                uint64_t inverted = ~word | (~uint64_t{0} >> (8 * take - 1) >> 1);
                if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) == 0) {
                    buffer_ |= word >> (64 - 8 * take) << (64 - 8 * take - count_);
                    position_ += static_cast<uint64_t>(take);
                    count_ += 8 * take;
                    return;
                }
            }
            if (position_ >= size_) {
                ended_ = true;
                return;
            }
            uint8_t byte = data_[position_++];
            if (byte == 0xFF) {
                if (position_ >= size_ || data_[position_] != 0) {
                    ended_ = true;
                    return;
                }
                ++position_;
            }
            buffer_ |= uint64_t{byte} << (56 - count_);
            count_ += 8;
        }
    }

  private:
    void consume(int n) {
        // Shifting by 64 would be undefined; n never exceeds 25 here.
        buffer_ <<= n;
        count_ -= n;
    }

    const uint8_t* data_;
    uint64_t size_;
    uint64_t position_;
    // Unread bits from the top down; the bits below them are always zero.
    uint64_t buffer_ = 0;
    int count_ = 0;
    bool ended_ = false;
};

} // namespace tolvex
