// RW2 block coding: 14 pixels in 128 bits, each pixel either a full 12-bit value or a shifted step
// from the last pixel of its colour, read from 16 KiB blocks stored with a rotation.
#include <algorithm>

#include "engine/core/bit_readers.h"

namespace tolvex {

namespace {

constexpr int group_pixels = 14;

// The state of a group's two colour chains: the last value and whether a non-zero one has started it.
struct panasonic_chain {
    int pred[2];
    int nonz[2];
};

// Decodes pixel i of a group with the bits take(n) delivers; sh carries the step size of the current
// triple of pixels. Returns the pixel's value.
template <class Take> int decode_panasonic_pixel(int i, int& sh, panasonic_chain& chain, Take take) {
    if (i % 3 == 2)
        sh = 4 >> (3 - static_cast<int>(take(2)));
    int& pred = chain.pred[i & 1];
    int& nonz = chain.nonz[i & 1];
    if (nonz) {
        int j = static_cast<int>(take(8));
        if (j) {
            pred -= 0x80 << sh;
            if (pred < 0 || sh == 4)
                pred &= (1 << sh) - 1;
            pred += j << sh;
        }
    } else {
        nonz = static_cast<int>(take(8));
        if (nonz || i > 11)
            pred = nonz << 4 | static_cast<int>(take(4));
    }
    return pred;
}

} // namespace

void c_tolvex_core::decode_panasonic() {
    read_panasonic_bits(0);
    int sh = 0;
    const int rows = std::min<int>(height, raw_height + 7); // the frame has 7 spare rows
    for (int row = 0; row < rows; ++row) {
        uint16_t* out = raw_image.get() + static_cast<size_t>(row) * raw_width;
        int highest = 0; // of the visible columns
        for (int col = 0; col < raw_width; col += group_pixels) {
            const int pixels = std::min(group_pixels, raw_width - col);
            const int visible = std::clamp(width - col, 0, pixels);
            panasonic_chain chain{};
            // A whole group that starts on a 128-bit boundary of the loaded block is one little-endian
            // number read from its top bit down; the reader would deliver exactly those bits.
            uint32_t position = panasonic_bit_position;
            if (pixels == group_pixels && position % 128 == 0 && position != 0) {
                const uint8_t* bytes = panasonic_block + 16 * (((position >> 7) - 1) ^ 0x3FF);
                unsigned __int128 bits = 0;
                for (int k = 15; k >= 0; --k)
                    bits = bits << 8 | bytes[k];
                auto take = [&bits](int n) {
                    uint32_t value = static_cast<uint32_t>(bits >> (128 - n));
                    bits <<= n;
                    return value;
                };
                for (int i = 0; i < group_pixels; ++i) {
                    int value = decode_panasonic_pixel(i, sh, chain, take);
                    out[col + i] = static_cast<uint16_t>(value);
                    if (i < visible)
                        highest = std::max(highest, value);
                }
                panasonic_bit_position = position - 128;
                continue;
            }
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
