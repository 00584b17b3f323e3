// The three bit readers the compressed decoders share, inline because they run once per sample.
// Their state lives in the engine object, so decoders of different engines never disturb each other.
#pragma once

#include "engine/core/engine.h"

namespace tolvex {

inline uint32_t c_tolvex_core::read_bits_huffman(int n, const uint16_t* table) {
    if (n == -1) {
        bit_buffer = 0;
        bit_count = 0;
        marker_flag = 0;
        return 0;
    }
    if (n <= 0)
        return 0;
    if (bit_count < 0) {
        // Dry since a read overdrew the end of the data: what is asked for now is filler.
        filler_bits += static_cast<uint32_t>(n);
        return 0;
    }
    // No caller asks for more than 25 bits; a length symbol of a damaged code table could.
    if (n > 25)
        n = 25;
    if (!marker_flag) {
        io::input_stream& in = *file;
        while (bit_count < n) {
            int c = in.get_byte();
            if (c < 0)
                break;
            if (c == 0xFF && jpeg_stuffing && in.get_byte() != 0) {
                marker_flag = 1;
                break;
            }
            bit_buffer = (bit_buffer << 8) + static_cast<uint32_t>(c);
            bit_count += 8;
        }
    }
    // Computed in 64 bits so that an empty buffer yields zeros instead of a 32-bit shift.
    uint32_t value = static_cast<uint32_t>((uint64_t{bit_buffer} << (32 - bit_count)) & 0xFFFFFFFFu) >> (32 - n);
    if (table) {
        uint16_t entry = table[value];
        bit_count -= entry >> 8;
        value = entry & 0xFF;
    } else {
        bit_count -= n;
    }
    if (bit_count < 0)
        signal_data_error();
    return value;
}

inline uint32_t c_tolvex_core::read_bits(int n) {
    return read_bits_huffman(n, nullptr);
}

inline uint32_t c_tolvex_core::read_huffman_code(const uint16_t* table) {
    return read_bits_huffman(table[0], table + 1);
}

inline int32_t c_tolvex_core::read_ljpeg_difference(const uint16_t* table) {
    int len = static_cast<int>(read_huffman_code(table));
    // Category 16 has no extra bits and means -32768, except in the files of early DNG versions.
    if (len == 16 && (dng_version == 0 || dng_version >= 0x1010000))
        return -32768;
    if (len == 0)
        return 0;
    uint32_t value = read_bits(len);
    // Categories above 16 come only from damaged tables; their shift counts wrap as the hardware's do.
    if (!(value & (1u << ((len - 1) & 31))))
        value -= (1u << (len & 31)) - 1;
    return static_cast<int32_t>(value);
}

inline uint32_t c_tolvex_core::read_bits_msb64(int n, const uint16_t* table) {
    if (n == -1) {
        wide_bit_buffer = 0;
        wide_bit_count = 0;
        return 0;
    }
    if (n <= 0)
        return 0;
    if (n > 32)
        n = 32;
    if (wide_bit_count < n) {
        wide_bit_buffer = wide_bit_buffer << 32 | read_u32();
        wide_bit_count += 32;
    }
    int left = 64 - wide_bit_count; // above 64 only after a damaged table overdrew the count
    uint64_t top = left >= 64 ? 0 : wide_bit_buffer << left;
    uint32_t value = static_cast<uint32_t>(top >> (64 - n));
    if (table) {
        uint16_t entry = table[value];
        wide_bit_count -= entry >> 8;
        value = entry & 0xFF;
    } else {
        wide_bit_count -= n;
    }
    return value;
}

inline uint32_t c_tolvex_core::read_panasonic_bits(int n) {
    if (n <= 0) {
        panasonic_bit_position = 0;
        return 0;
    }
    if (n > 16)
        n = 16;
    if (panasonic_bit_position == 0) {
        // A split beyond the block would make the first read negative in size; it reads a whole block.
        uint32_t split = decoder_flags < 0x4000 ? decoder_flags : 0x4000;
        file->read_ahead(panasonic_block + split, 0x4000 - split);
        file->read_ahead(panasonic_block, split);
    }
    panasonic_bit_position = (panasonic_bit_position - static_cast<uint32_t>(n)) & 0x1FFFF;
    uint32_t byte = (panasonic_bit_position >> 3) ^ 0x3FF0;
    return ((panasonic_block[byte] | panasonic_block[byte + 1] << 8) >> (panasonic_bit_position & 7)) & ((1u << n) - 1);
}

} // namespace tolvex
