// The Kodak and QuickTake encoders. The lossy QuickTake encoder keeps its own reconstruction of the
// work array while it chooses steps, since every prediction is made from reconstructed values.
#include "tests/support/kodak_encoders.h"
#include "tests/support/difference_coding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/support/bit_writer.h"

namespace tolvex::test {

// Builds the length nibbles first, then a separate bit list that is cut into words. The count is
// rounded up to a multiple of 4, so 5 differences become 8 entries; the padding entries have
// length 0 and cost a nibble but no bits.
std::vector<uint8_t> kodak_65000_coded_block(const std::vector<int16_t>& differences) {
    const size_t m = (differences.size() + 3) & ~size_t{3};
    std::vector<int> lengths(m, 0);
    for (size_t i = 0; i < differences.size(); ++i)
        lengths[i] = difference_length(differences[i]);
    std::vector<uint8_t> out;
    // The even entry takes the low nibble: lengths 3 and 5 make the byte 0x53.
    for (size_t i = 0; i < m; i += 2)
        out.push_back(static_cast<uint8_t>(lengths[i] | lengths[i + 1] << 4));
    // The bit stream, least significant bit first.
    std::vector<bool> bits;
    for (size_t i = 0; i < m; ++i) {
        uint32_t v = i < differences.size() ? difference_bits(differences[i], lengths[i]) : 0;
        for (int b = 0; b < lengths[i]; ++b)
            bits.push_back(v >> b & 1);
    }
    // Positions past the end read as zero, which pads the last word without resizing the list.
    auto take = [&](size_t from, int n) {
        uint32_t v = 0;
        for (int b = 0; b < n; ++b)
            if (from + b < bits.size() && bits[from + b])
                v |= 1u << b;
        return v;
    };
    size_t at = 0;
    // Here the nibbles fill 2 bytes over a multiple of 4 (12 entries give 6), and this 16-bit
    // piece brings the words that follow back to a 4-byte boundary. It is written even when there
    // are no bits at all.
    if (m % 8 == 4) {
        uint32_t first = take(0, 16);
        out.push_back(static_cast<uint8_t>(first >> 8));
        out.push_back(static_cast<uint8_t>(first));
        at = 16;
    }
    for (; at < bits.size(); at += 32) {
        uint32_t word = take(at, 32);
        // Read back as: byte 0 -> bits 8..15, byte 1 -> 0..7, byte 2 -> 24..31, byte 3 -> 16..23.
        out.push_back(static_cast<uint8_t>(word >> 8));
        out.push_back(static_cast<uint8_t>(word));
        out.push_back(static_cast<uint8_t>(word >> 24));
        out.push_back(static_cast<uint8_t>(word >> 16));
    }
    return out;
}

std::vector<uint8_t> kodak_65000_raw_block(const std::vector<uint16_t>& values, endian order) {
    byte_writer w(order);
    for (size_t g = 0; g + 8 <= values.size(); g += 8) {
        const uint16_t* v = &values[g];
        // Words 0 ... 5 carry values 2 ... 7 in their low 12 bits; their top nibbles spell values 0 and 1.
        uint16_t r[6];
        for (int j = 0; j < 6; ++j)
            r[j] = v[2 + j] & 0xFFF;
        // Values 0 and 1 are spread high nibble first over the even and the odd words: v[0] =
        // 0xABC puts A in r[0], B in r[2] and C in r[4].
        r[0] |= (v[0] >> 8 & 15) << 12;
        r[2] |= (v[0] >> 4 & 15) << 12;
        r[4] |= (v[0] & 15) << 12;
        r[1] |= (v[1] >> 8 & 15) << 12;
        r[3] |= (v[1] >> 4 & 15) << 12;
        r[5] |= (v[1] & 15) << 12;
        for (uint16_t word : r)
            w.u16(word);
    }
    return w.take();
}

std::vector<uint8_t> kodak_262_encode(const std::vector<uint8_t>& samples, int width, int height,
                                      uint32_t table_offset) {
    // Codes of both tables (counts 0 1 5 1 1 2 and 0 3 1 1 1 1 1 2; symbols 0 ... 9 in order).
    const uint8_t counts[2][16] = {{0, 1, 5, 1, 1, 2}, {0, 3, 1, 1, 1, 1, 1, 2}};
    const std::vector<uint8_t> symbols = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const huffman_code codes[2] = {canonical_code(counts[0], symbols), canonical_code(counts[1], symbols)};
    // One entry more than there are strips: height 40 has 2 strips and gives 103 / 32 = 3. The
    // table loop below writes the spare entry as 0.
    const int strips = (height + 63) / 32;
    std::vector<std::vector<uint8_t>> strip_bytes;
    // Every strip has its own bit writer and work array, and p counts from the strip's start, so
    // no prediction reaches into the strip above.
    for (int top = 0; top < height; top += 32) {
        bit_writer writer(false);
        std::vector<uint8_t> work(static_cast<size_t>(width) * 32);
        long p = 0;
        for (int row = top; row < std::min(height, top + 32); ++row)
            for (int col = 0; col < width; ++col, ++p) {
                // The two squares of the chessboard use different neighbours and different code
                // tables: square 1 takes the samples two to the left and two rows up, square 0 the
                // two diagonal ones in the row above.
                int chess = (row + col) & 1;
                long a = chess ? p - 2 : p - width - 1;
                long b = chess ? p - 2L * width : p - width + 1;
                // Near the left edge a would fall into the previous row, so b replaces it; a
                // neighbour above the strip is replaced by the other one. If both are missing, the
                // sample two to the left serves, and the first two columns fall back to 0.
                if (col <= chess || a < 0)
                    a = b;
                if (b < 0)
                    b = a;
                if (a < 0 && col > 1)
                    a = b = p - 2;
                int pred = a < 0 ? 0 : (work[a] + work[b]) >> 1;
                int value = samples[static_cast<size_t>(row) * width + col];
                int diff = value - pred;
                int len = difference_length(diff);
                writer.put(codes[chess].code[len], codes[chess].length[len]);
                writer.put(difference_bits(diff, len), len);
                // The coding is lossless, so the true sample is also what a decoder holds at this
                // point, and later predictions may use it.
                work[p] = static_cast<uint8_t>(value);
            }
        strip_bytes.push_back(writer.take());
    }
    byte_writer w(endian::big);
    // Offsets count from the start of the file, and the first strip follows the table directly:
    // table_offset 100 with 3 entries puts it at 112.
    uint32_t at = table_offset + 4u * strips;
    for (int s = 0; s < strips; ++s) {
        w.u32(s < static_cast<int>(strip_bytes.size()) ? at : 0);
        if (s < static_cast<int>(strip_bytes.size()))
            at += static_cast<uint32_t>(strip_bytes[s].size());
    }
    for (auto& bytes : strip_bytes)
        w.raw(bytes);
    return w.take();
}

quicktake_encoding quicktake_100_encode(const std::vector<uint8_t>& target, int width, int height) {
    static const int green_step[16] = {-89, -60, -44, -32, -22, -15, -8, -2, 2, 8, 15, 22, 32, 44, 60, 89};
    static const int colour_step[6][4] = {{-3, -1, 1, 3},   {-5, -1, 1, 5},   {-8, -2, 2, 8},
                                          {-13, -3, 3, 13}, {-19, -4, 4, 19}, {-28, -6, 6, 28}};
    // The picture sits two cells in from the top and left, and the margins stand in for missing
    // neighbours. The fixed size has room for at most 640 x 480. The fill value 0x80 is the
    // prediction for the very first green.
    std::vector<std::vector<int>> w(484, std::vector<int>(644, 0x80));
    auto limit = [](int v) { return std::clamp(v, 0, 255); };
    auto want = [&](int row, int col) { return target[static_cast<size_t>(row - 2) * width + col - 2]; };
    bit_writer writer(false);
    // Steps are compared after clamping, as the reconstruction is clamped too. On a tie the lower
    // index stays.
    auto choose = [&](int pred, int goal, const int* steps, int n) {
        int best = 0;
        for (int i = 1; i < n; ++i)
            if (std::abs(limit(pred + steps[i]) - goal) < std::abs(limit(pred + steps[best]) - goal))
                best = i;
        return best;
    };
    int row, col, val = 0;
    for (row = 2; row < height + 2; ++row) {
        // Greens are the cells where row + col is even. They are coded for the whole picture
        // before the other colours, whose goals depend on the greens on both sides.
        for (col = 2 + (row & 1); col < width + 2; col += 2) {
            int pred = (w[row - 1][col - 1] + 2 * w[row - 1][col + 1] + w[row][col - 2]) >> 2;
            int i = choose(pred, want(row, col), green_step, 16);
            writer.put(static_cast<uint32_t>(i), 4);
            val = limit(pred + green_step[i]);
            w[row][col] = val;
            // Seeds the left margin: the cell in the next row is the left neighbour of that row's
            // first green.
            if (col < 4)
                w[row][col - 2] = w[row + 1][~row & 1] = val;
            // The row above the picture is filled ahead of the next green, so in the first row
            // each prediction after the first is simply the previous reconstructed value.
            if (row == 2)
                w[row - 1][col + 1] = w[row - 1][col + 3] = val;
        }
        // The loop leaves col just past the picture. This cell is the right neighbour for the next
        // row's prediction and for the sharpening at the edge.
        w[row][col] = val;
    }
    // The remaining cells are coded in two passes over alternate rows, since each is predicted
    // from cells two rows up and two columns left, which belong to the same pass.
    for (int rb = 0; rb < 2; ++rb)
        for (row = 2 + rb; row < height + 2; row += 2)
            for (col = 3 - (row & 1); col < width + 2; col += 2) {
                int n = w[row - 2][col], west = w[row][col - 2], sharp = 2;
                // The spread of three neighbours picks the step row: n = 100, west = 104, nw = 98
                // gives 4 + 2 + 6 = 12, so row 2. In the first two rows and columns the neighbours
                // are margin cells, and row 2 is used regardless.
                if (row >= 4 && col >= 4) {
                    int nw = w[row - 2][col - 2];
                    int d = std::abs(n - west) + std::abs(n - nw) + std::abs(west - nw);
                    sharp = d < 4 ? 0 : d < 8 ? 1 : d < 16 ? 2 : d < 32 ? 3 : d < 48 ? 4 : 5;
                }
                int pred = (n + west) >> 1;
                // Sharpening later makes (left + 4v + right) / 2 - 256 of this value, with final green
                // neighbours: aim at the v that lands on the target.
                int goal = limit((2 * (want(row, col) + 256) - w[row][col - 1] - w[row][col + 1]) / 4);
                int i = choose(pred, goal, colour_step[sharp], 4);
                writer.put(static_cast<uint32_t>(i), 2);
                val = limit(pred + colour_step[sharp][i]);
                w[row][col] = val;
                // Copies into the margins again: the upper cell is n for the next column, the
                // lower one is west for the next row of this pass.
                if (row < 4)
                    w[row - 2][col + 2] = val;
                if (col < 4)
                    w[row + 2][col - 2] = val;
            }
    // Has to wait until both passes are done, because their predictions read unsharpened values.
    // Only non-green cells change and only greens are read beside them, so the order within the
    // loop does not matter.
    for (row = 2; row < height + 2; ++row)
        for (col = 3 - (row & 1); col < width + 2; col += 2)
            w[row][col] = limit(((w[row][col - 1] + 4 * w[row][col] + w[row][col + 1]) >> 1) - 256);
    quicktake_encoding out;
    writer.flush(false);
    out.bytes = writer.take();
    out.bytes.resize(out.bytes.size() + 8, 0); // the reader may peek past the last code
    out.expected_work.resize(static_cast<size_t>(width) * height);
    for (row = 0; row < height; ++row)
        for (col = 0; col < width; ++col)
            out.expected_work[static_cast<size_t>(row) * width + col] = static_cast<uint8_t>(w[row + 2][col + 2]);
    return out;
}

// Writes bands of 4 rows, so width and height should be multiples of 4 for the codes to cover the
// picture exactly. Each code takes 8 - s bits: 6 in the six_bit variant, otherwise 5.
std::vector<uint8_t> radc_direct_encode(const radc_direct_frame& frame) {
    bit_writer writer(false);
    const int half = frame.width / 2, s = frame.six_bit ? 2 : 3;
    auto code_at = [&](int y, int x) { return frame.codes[static_cast<size_t>(y) * frame.width + x]; };
    for (int row = 0; row < frame.height; row += 4) {
        for (int c = 0; c < 3; ++c)
            writer.put(static_cast<uint32_t>(frame.multiplier), 6);
        // Channel 0 takes two passes per band and the others one, as it holds half of all the
        // samples.
        for (int c = 0; c < 3; ++c)
            for (int pass = 0; pass <= (c == 0); ++pass) {
                bool first = true;
                // Column pairs run from right to left, and so do the two columns within a pair.
                for (int col = half - 2; col >= 0; col -= 2) {
                    // Tree value 8: from the first tree table the code 11111111, from table 8 the code 110.
                    if (first)
                        writer.put(0xFF, 8);
                    else
                        writer.put(0x6, 3);
                    first = false;
                    for (int y = 0; y < 2; ++y)
                        for (int x = col + 1; x >= col; --x) {
                            // Where the decoder stores buffer column x of buffer row y + 1.
                            int py = c == 0 ? row + 2 * pass + y : row + 2 * y + c - 1;
                            // The three channels together meet each position of the band once:
                            // channel 0 takes even columns in even rows and odd columns in odd
                            // rows, channel 1 the odd columns of even rows, channel 2 the even
                            // columns of odd rows. Channel 0 with pass 1, y = 1, x = 5 lands on
                            // row + 3, column 11.
                            int px = c == 0 ? 2 * x + y : 2 * x + 2 - c;
                            writer.put(code_at(py, px), 8 - s);
                        }
                }
            }
    }
    writer.flush(false);
    std::vector<uint8_t> bytes = writer.take();
    bytes.resize(bytes.size() + 8, 0);
    return bytes;
}

} // namespace tolvex::test
