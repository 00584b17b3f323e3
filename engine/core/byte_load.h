// Unsigned words read from and written to bytes in a stated order, whatever the order of the host.
// Loads are written byte by byte, which the compilers turn into one load, with a byte swap where the orders differ.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tolvex {

inline uint16_t load_be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint16_t load_le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}

inline uint32_t load_be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

inline uint32_t load_le32(const uint8_t* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[0]};
}

inline uint64_t load_be64(const uint8_t* p) {
    return uint64_t{load_be32(p)} << 32 | load_be32(p + 4);
}

inline uint64_t load_le64(const uint8_t* p) {
    return uint64_t{load_le32(p + 4)} << 32 | load_le32(p);
}

// One four-byte store: the compilers do not merge byte stores that later stores overlap, as the preview's do.
inline void store_le32(uint8_t* p, uint32_t value) {
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    std::memcpy(p, &value, sizeof value);
}

} // namespace tolvex
