// The ORF coder. A sample is prediction + 4 x difference + low bits; the difference, less the colour's
// running average, is sent as magnitude and sign, the magnitude split at a width chosen from history.
#include "tests/support/olympus_encoder.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/bit_writer.h"

namespace tolvex::test {

namespace {

int prediction(const std::vector<uint16_t>& v, int width, int row, int col) {
    auto at = [&](int r, int c) { return static_cast<int>(v[static_cast<size_t>(r) * width + c]); };
    if (row < 2)
        return col < 2 ? 0 : at(row, col - 2);
    if (col < 2)
        return at(row - 2, col);
    int w = at(row, col - 2), n = at(row - 2, col), nw = at(row - 2, col - 2);
    // Here nw lies strictly between w and n. With w 100, nw 140 and n 150 a step exceeds 32 and
    // the result is 110; with w 130 it is the mean, 140. In other cases the neighbour farther from
    // nw is taken.
    if ((w < nw && nw < n) || (n < nw && nw < w))
        return std::abs(w - nw) > 32 || std::abs(n - nw) > 32 ? w + n - nw : (w + n) >> 1;
    return std::abs(w - nw) > std::abs(n - nw) ? w : n;
}

} // namespace

std::vector<uint8_t> olympus_encode(const std::vector<uint16_t>& values, int width, int height, int stored_width) {
    bit_writer bits;
    for (int i = 0; i < 7; ++i)
        bits.put(0, 8);
    for (int row = 0; row < height; ++row) {
        int carry[2][3] = {};
        for (int col = 0; col < width; ++col) {
            int* c = carry[col & 1];
            // Predicting from the input works because stored columns are coded exactly. The
            // prediction looks only left and up, so columns past stored_width never affect the
            // stored ones.
            int residual = col < stored_width
                               ? values[static_cast<size_t>(row) * width + col] - prediction(values, width, row, col)
                               : 0;
            // The shift rounds down, so low is never negative: -5 gives diff -2 and low 3.
            int diff = residual >> 2, low = residual & 3;
            // Three magnitudes of at most 16 in a row lower the starting width from 4 to 2. A last
            // magnitude of 100 with i = 2 gives 5 bits, as 100 >> 6 is 1 and 100 >> 7 is 0.
            int i = c[2] < 3 ? 2 : 0, nbits = 2 + i;
            while (static_cast<uint16_t>(c[0]) >> (nbits + i))
                ++nbits;
            int signed_magnitude = diff - c[1];
            int sign = signed_magnitude < 0;
            // The complement maps -1 to 0 and -2 to 1, so zero does not use up a code under both
            // signs.
            int magnitude = sign ? ~signed_magnitude : signed_magnitude;
            int high = magnitude >> nbits;
            bits.put(static_cast<uint32_t>(sign << 2 | low), 3);
            if (high < 12) {
                bits.put(1, high + 1);
            } else {
                if (high << 1 >= 1 << (16 - nbits))
                    throw std::runtime_error("olympus_encode: difference too large");
                bits.put(0, 12);
                bits.put(static_cast<uint32_t>(high << 1), 16 - nbits);
            }
            bits.put(static_cast<uint32_t>(magnitude), nbits);
            c[0] = magnitude;
            c[1] = (diff * 3 + c[1]) >> 5;
            c[2] = magnitude > 16 ? 0 : c[2] + 1;
        }
    }
    return bits.take();
}

} // namespace tolvex::test
