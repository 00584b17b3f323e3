// RW2 block coding: 14 pixels in 128 bits, each pixel either a full 12-bit value or a shifted step
// from the last pixel of its colour, read from 16 KiB blocks stored with a rotation.
#include <algorithm>
#include <utility>

#include "engine/core/bit_readers.h"
#include "engine/core/byte_load.h"

namespace tolvex {

namespace {

constexpr int group_pixels = 14;

// A group's two colour chains: the last value and whether a non-zero value has started the chain.
struct panasonic_chain {
    int pred[2] = {0, 0};
    int nonz[2] = {0, 0};
};

// Decodes pixel i of a group with the bits take(n) delivers; sh carries the step size of the current
// triple of pixels. Returns the pixel's value.
template <class Take>
__attribute__((always_inline)) inline int decode_panasonic_pixel(int i, int& sh, panasonic_chain& chain, Take&& take) {
    if (i % 3 == 2)
        sh = 4 >> (3 - static_cast<int>(take(2)));
    int& pred = chain.pred[i & 1];
    int& nonz = chain.nonz[i & 1];
    if (nonz) {
        int j = static_cast<int>(take(8));
        if (j) {
            pred -= 0x80 << sh;
            // Keeping only the low sh bits is chosen by image data: a mask instead of a branch.
            int keep_low = -static_cast<int>((pred < 0) | (sh == 4));
            pred &= ((1 << sh) - 1) | ~keep_low;
            pred += j << sh;
        }
    } else {
        nonz = static_cast<int>(take(8));
        if (nonz || i > 11)
            pred = nonz << 4 | static_cast<int>(take(4));
    }
    return pred;
}

// A whole group as one 128-bit number read from its top bit down, unrolled so that every pixel's
// position in the group is known to the compiler. Returns the largest of the first visible values.
template <int... I> int decode_panasonic_group(const uint8_t* bytes, int& sh, uint16_t* out, int visible,
                                               std::integer_sequence<int, I...>) {
    uint64_t high = load_le64(bytes + 8), low = load_le64(bytes);
    auto take = [&](int n) __attribute__((always_inline)) {
        uint32_t value = static_cast<uint32_t>(high >> (64 - n));
        high = high << n | low >> (64 - n);
        low <<= n;
        return value;
    };
    panasonic_chain chain;
    int highest = 0;
    ((out[I] = static_cast<uint16_t>(decode_panasonic_pixel(I, sh, chain, take)),
      highest = I < visible ? std::max<int>(highest, out[I]) : highest),
     ...);
    return highest;
}

} // namespace

void c_tolvex_core::decode_panasonic() {
    if (!raw_image) // a header that made the processor allocate the full-colour image instead
        return;
    read_panasonic_bits(0);
    int sh = 0;
    const int rows = static_cast<int>(std::min<uint64_t>(height, frame_rows()));
    for (int row = 0; row < rows; ++row) {
        uint16_t* out = raw_image.get() + static_cast<size_t>(row) * raw_width;
        int highest = 0; // of the visible columns
        for (int col = 0; col < raw_width; col += group_pixels) {
            const int pixels = std::min(group_pixels, raw_width - col);
            const int visible = std::clamp(width - col, 0, pixels);
            // A whole group that starts on a 128-bit boundary of the loaded block is one little-endian
            // number; read there, the reader would deliver exactly its bits.
            uint32_t position = panasonic_bit_position;
            if (pixels == group_pixels && position % 128 == 0 && position != 0) {
                const uint8_t* bytes = panasonic_block + 16 * (((position >> 7) - 1) ^ 0x3FF);
                highest = std::max(highest, decode_panasonic_group(bytes, sh, out + col, visible,
                                                                   std::make_integer_sequence<int, group_pixels>()));
                panasonic_bit_position = position - 128;
                continue;
            }
            panasonic_chain chain;
            auto take = [this](int n) { return read_panasonic_bits(n); };
            for (int i = 0; i < pixels; ++i) {
                int value = decode_panasonic_pixel(i, sh, chain, take);
                out[col + i] = static_cast<uint16_t>(value);
                if (i < visible)
                    highest = std::max(highest, value);
            }
        }
        // Recorded once per row: the flag is all that a data error leaves.
        if (highest > 4098)
            signal_data_error();
    }
}

} // namespace tolvex
