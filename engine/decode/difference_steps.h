// Decoding a Huffman-coded difference length and the difference bits after it with one lookup: the
// fast path of the decoders whose samples are such pairs (Nikon, Pentax, Sony ARW).
#pragma once

#include <cstdint>
#include <utility>

#include "engine/decode/memory_bits.h"

namespace tolvex {

// The JPEG way of sending a signed difference in len bits: a clear top bit means a negative value.
// Low bits that were not stored (shl of them) come back as half their range.
inline int extend_difference(uint32_t stored, int len, int shl = 0) {
    int diff = static_cast<int>(((stored * 2 + 1) << shl) >> 1);
    if (len > 0 && !(diff >> (len - 1) & 1))
        diff -= (1 << len) - (shl == 0);
    return diff;
}

// An entry with this flag is a whole step: the bits it consumes in its low 6 bits, the difference in its
// top 16. Without it, the window holds a longer step and the decoder reads code and bits one by one.
constexpr uint32_t whole_step = 0x80;

// Fills steps[0 ... 2^lookahead - 1] from a code lookup of the given peek width (entries length << 8 |
// symbol, no width entry); meaning(symbol) gives the symbol's difference length and dropped bits.
template <class Meaning>
void build_difference_steps(const uint16_t* lookup, int width, int lookahead, uint32_t* steps, Meaning meaning) {
    for (uint32_t v = 0; v < 1u << lookahead; ++v) {
        // A code no longer than the window is a prefix of it, whatever bits follow.
        uint16_t entry = width <= lookahead ? lookup[v >> (lookahead - width)] : lookup[v << (width - lookahead)];
        int code_len = entry >> 8;
        auto [len, shl] = meaning(entry & 0xFF);
        int n = len - shl;
        steps[v] = 0;
        if (code_len + n > lookahead)
            continue;
        uint32_t stored = (v >> (lookahead - code_len - n)) & ((1u << n) - 1);
        steps[v] = static_cast<uint32_t>(extend_difference(stored, len, shl)) << 16 | whole_step |
                   static_cast<uint32_t>(code_len + n);
    }
}

// One difference on the fast path: a whole step from the look-ahead window, else the code from its
// lookup (peek width width) and then the difference bits; a step never takes more than 32 bits.
template <class Meaning>
__attribute__((always_inline)) inline int next_difference(memory_bits& bits, const uint32_t* steps, int lookahead,
                                                          const uint16_t* lookup, int width, Meaning meaning) {
    bits.fill_for(32);
    uint32_t step = steps[bits.peek(lookahead)];
    if (step & whole_step) {
        bits.skip(step & 63);
        return static_cast<int32_t>(step) >> 16;
    }
    auto [len, shl] = meaning(static_cast<int>(bits.code(lookup, width)));
    return extend_difference(bits.bits(len - shl), len, shl);
}

} // namespace tolvex
