// Reading multi-byte values in the file's current byte order, the colour of a photosite, byte search.
// None of these fail: reads past the end deliver 0xFF filler bytes and the caller carries on.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/float_bits.h"

namespace tolvex {

namespace {

// The 6 x 6 layout of cfa_pattern 2 and the 16 x 16 layout of cfa_pattern 1.
constexpr uint8_t cfa_table_6x6[6][6] = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                                         {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};

// Entries are colour indices 0 to 3. Both sides are a power of two, so cfa_color can wrap
// coordinates with & 15.
constexpr uint8_t cfa_table_16x16[16][16] = {
    {2, 1, 1, 3, 2, 3, 2, 0, 3, 2, 3, 0, 1, 2, 1, 0}, {0, 3, 0, 2, 0, 1, 3, 1, 0, 1, 1, 2, 0, 3, 3, 2},
    {2, 3, 3, 2, 3, 1, 1, 3, 3, 1, 2, 1, 2, 0, 0, 3}, {0, 1, 0, 1, 0, 2, 0, 2, 2, 0, 3, 0, 1, 3, 2, 1},
    {3, 1, 1, 2, 0, 1, 0, 2, 1, 3, 1, 3, 0, 1, 3, 0}, {2, 0, 0, 3, 3, 2, 3, 1, 2, 0, 2, 0, 3, 2, 2, 1},
    {2, 3, 3, 1, 2, 1, 2, 1, 2, 1, 1, 2, 3, 0, 0, 1}, {1, 0, 0, 2, 3, 0, 0, 3, 0, 3, 0, 3, 2, 1, 2, 3},
    {2, 3, 3, 1, 1, 2, 1, 0, 3, 2, 3, 0, 2, 3, 1, 3}, {1, 0, 2, 0, 3, 0, 3, 2, 0, 1, 1, 2, 0, 1, 0, 2},
    {0, 1, 1, 3, 3, 2, 2, 1, 1, 3, 3, 0, 2, 1, 3, 2}, {2, 3, 2, 0, 0, 1, 3, 0, 2, 0, 1, 2, 3, 0, 1, 0},
    {1, 3, 1, 2, 3, 2, 3, 2, 0, 2, 0, 1, 1, 0, 3, 0}, {0, 2, 0, 3, 1, 0, 0, 1, 1, 3, 3, 2, 3, 2, 2, 1},
    {2, 1, 3, 2, 3, 1, 2, 1, 0, 3, 0, 2, 0, 2, 0, 2}, {0, 3, 1, 0, 0, 2, 0, 3, 2, 1, 3, 1, 1, 3, 1, 3}};

// Fills n bytes with 0xFF, then overwrites them with what the file still holds.
void read_with_filler(io::input_stream& file, uint8_t* bytes, size_t n) {
    // Filling first means a short read needs no check: with one byte 0x12 left, a big-endian
    // read_u16 returns 0x12FF.
    std::memset(bytes, 0xFF, n);
    file.read(bytes, 1, n);
}

} // namespace

bool c_tolvex_core::host_is_big_endian() {
    return std::endian::native == std::endian::big;
}

uint16_t c_tolvex_core::read_u16() {
    uint8_t b[2];
    read_with_filler(*file, b, 2);
    // Only 0x4949 selects little-endian; every other value, including the initial 0, reads
    // big-endian.
    return byte_order == 0x4949 ? static_cast<uint16_t>(b[0] | b[1] << 8) : static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t c_tolvex_core::read_u32() {
    uint8_t b[4];
    read_with_filler(*file, b, 4);
    return sread_u32(b);
}

uint32_t c_tolvex_core::sread_u32(const uint8_t* b) const {
    if (byte_order == 0x4949)
        return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    // Widening each byte before the shift keeps a first byte of 0x80 or more out of the sign bit
    // of an int.
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

uint32_t c_tolvex_core::read_uint(int type) {
    // Every type but 3 consumes four bytes, even one whose values are shorter.
    return type == 3 ? read_u16() : read_u32();
}

double c_tolvex_core::read_real(int type) {
    switch (type) {
    case 3:
        return read_u16();
    case 4:
        return read_u32();
    case 5: {
        // Separate statements fix the reading order, and both words are consumed even when the
        // denominator turns out to be zero.
        double numerator = read_u32();
        double denominator = read_u32();
        return denominator == 0 ? 0.0 : numerator / denominator;
    }
    case 8:
        // The cast restores the sign: 0xFFFE becomes -2.
        return static_cast<int16_t>(read_u16());
    case 9:
        return static_cast<int32_t>(read_u32());
    case 10: {
        double numerator = static_cast<int32_t>(read_u32());
        double denominator = static_cast<int32_t>(read_u32());
        return denominator == 0 ? 0.0 : numerator / denominator;
    }
    case 11:
        return float_from_bits(read_u32());
    case 12: {
        // True when file and host order differ. A 0x4949 file on a little-endian host compares
        // true with false, so the bytes stay in place.
        bool swap = (byte_order == 0x4949) == host_is_big_endian();
        uint8_t bytes[8];
        // At the end of the file get_byte's -1 is stored as 0xFF, the same filler the other reads
        // use.
        for (int i = 0; i < 8; ++i)
            bytes[swap ? 7 - i : i] = static_cast<uint8_t>(get_byte());
        double value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    default:
        return get_byte();
    }
}

void c_tolvex_core::read_u16_array(uint16_t* buffer, uint32_t count) {
    // Past the file's end items keep what they held, and the file may end inside one. Those items get the
    // values of a little-endian host, whose one swapping pass turns a big-endian file's whole buffer.
    const uint64_t available = file->position() < file->size() ? file->size() - file->position() : 0;
    const uint32_t whole = static_cast<uint32_t>(std::min<uint64_t>(count, available / 2));
    const uint16_t held = whole < count ? buffer[whole] : 0;
    if (file->read(buffer, 2, count) < count)
        signal_data_error();
    const bool big = byte_order != 0x4949;
    if (big != host_is_big_endian())
        for (uint32_t i = 0; i < whole; ++i)
            buffer[i] = __builtin_bswap16(buffer[i]);
    uint32_t i = whole;
    if (i < count && available % 2) {
        // The file's last byte, then the high byte of what the item held.
        const uint8_t last = *reinterpret_cast<const uint8_t*>(buffer + i);
        const uint8_t high = static_cast<uint8_t>(held >> 8);
        buffer[i++] = static_cast<uint16_t>(big ? last << 8 | high : high << 8 | last);
    }
    if (big)
        for (; i < count; ++i)
            buffer[i] = __builtin_bswap16(buffer[i]);
}

int c_tolvex_core::cfa_color(int row, int col) const {
    if (cfa_pattern == 1)
        return cfa_table_16x16[(row + top_margin) & 15][(col + left_margin) & 15];
    // C++ remainders keep the sign, hence the added 6: row -1 gives -1, then 5.
    if (cfa_pattern == 2) // rows and columns from -6 upward; further out they wrap the same way
        return cfa_table_6x6[(row % 6 + 6) % 6][(col % 6 + 6) % 6];
    // Eight rows of two 2-bit cells, lowest bits first. With 0x94 as the low byte, row 0 gives 0,
    // 1 and row 1 gives 1, 2; row 1, column 1 shifts by 6.
    return cfa_pattern >> (((row << 1 & 14) + (col & 1)) << 1) & 3;
}

int64_t c_tolvex_core::find_bytes(const uint8_t* haystack, uint64_t haystack_length, const uint8_t* needle,
                                  uint64_t needle_length) {
    // An empty needle matches at 0, even in an empty haystack.
    if (needle_length == 0)
        return 0;
    if (needle_length > haystack_length)
        return -1;
    const void* found = memmem(haystack, haystack_length, needle, needle_length);
    return found ? static_cast<const uint8_t*>(found) - haystack : -1;
}

} // namespace tolvex
