// The RADC coding of early Kodak cameras and the QuickTake 150: bands of four rows, per-band channel
// multipliers, tree-selected difference tables with runs, then a linearisation to 14 bits.
#include <algorithm>
#include <cstring>

#include "engine/core/bit_readers.h"
#include "engine/core/engine.h"
#include "engine/decode/kodak_tables.h"

namespace tolvex {

namespace {

// Three channels, three rows (previous, two current), 386 columns: pictures up to 770 columns wide.
constexpr int radc_columns = 386;

} // namespace

void c_tolvex_core::decode_kodak_radc() {
    if (!raw_image) // a header that made the processor allocate the full-colour image instead
        return;
    using namespace kodak;
    for (int segment = 0; segment < 5; ++segment) {
        const double x0 = radc_curve_knots[segment][0], y0 = radc_curve_knots[segment][1];
        const double x1 = radc_curve_knots[segment + 1][0], y1 = radc_curve_knots[segment + 1][1];
        for (int c = static_cast<int>(x0); c <= x1; ++c)
            tone_curve[c] = static_cast<uint16_t>((c - x0) / (x1 - x0) * (y1 - y0) + y0 + 0.5);
    }

    uint16_t tables[19][256];
    for (int t = 0; t < 18; ++t) {
        int at = 0;
        for (int p = 0; p < radc_code_pairs[t].count; ++p) {
            int length = radc_code_pairs[t].pairs[p][0];
            uint16_t entry = static_cast<uint16_t>(length << 8 | static_cast<uint8_t>(radc_code_pairs[t].pairs[p][1]));
            for (int i = 0; i < 256 >> length; ++i)
                tables[t][at++] = entry;
        }
    }
    const int s18 = kodak_bits_per_pixel == 243 ? 2 : 3;
    for (int c = 0; c < 256; ++c)
        tables[18][c] = static_cast<uint16_t>((8 - s18) << 8 | (c >> s18) << s18 | 1 << (s18 - 1));

    read_bits(-1);
    auto token = [&](int t) -> int {
        uint32_t v = read_bits_huffman(8, tables[t]);
        return t == 18 ? static_cast<int>(v) : static_cast<int8_t>(v);
    };

    int16_t buf[3][3][radc_columns];
    for (auto& channel : buf)
        for (auto& line : channel)
            std::fill(std::begin(line), std::end(line), int16_t{2048});
    int last[3] = {16, 16, 16};
    // The coding walks column pairs down to 0, so the half width must be even and inside the work
    // rows; a frame that wide or that odd (none is) is cut to fit.
    const int half = std::min(width / 2, radc_columns - 2) & ~1;
    const uint64_t raw_size = frame_samples();
    auto store = [&](int r, int c, int v) {
        uint64_t at = uint64_t(r) * raw_width + c;
        if (c < raw_width && at < raw_size)
            raw_image[at] = static_cast<uint16_t>(v);
    };
    auto sample = [&](int r, int c) -> int { return raw_image[uint64_t(r) * raw_width + c]; };

    begin_data_units((height + 3u) / 4);
    for (int row = 0; row < height; row += 4, data_unit_done()) {
        int mul[3];
        for (int& m : mul)
            m = static_cast<int>(read_bits(6));
        for (int c = 0; c < 3; ++c) {
            int val = ((0x1000000 / last[c] + 0x7FF) >> 12) * mul[c];
            int s = val > 65564 ? 10 : 12;
            int x = ~(-1 << (s - 1));
            val <<= 12 - s;
            // Products of damaged bands overflow 32 bits; they wrap as the hardware does.
            for (auto& line : buf[c])
                for (int16_t& entry : line)
                    entry = static_cast<int16_t>(
                        static_cast<int32_t>(static_cast<uint32_t>(entry) * static_cast<uint32_t>(val) + x) >> s);
            // A multiplier of 0 (a damaged band) would divide by zero: the band decodes to 0 for this
            // colour and the next band rescales from the last usable multiplier.
            if (mul[c])
                last[c] = mul[c];
            auto predict = [&](int y, int x) -> int {
                if (c)
                    return (buf[c][y - 1][x] + buf[c][y][x + 1]) / 2;
                return (buf[0][y - 1][x + 1] + 2 * buf[0][y - 1][x] + buf[0][y][x + 1]) / 4;
            };
            for (int r = 0; r <= !c; ++r) {
                buf[c][1][half] = buf[c][2][half] = static_cast<int16_t>(mul[c] << 7);
                int tree = 1, col = half;
                while (col > 0) {
                    if ((tree = token(tree))) {
                        col -= 2;
                        for (int y = 1; y < 3; ++y)
                            for (int x = col + 1; x >= col; --x)
                                buf[c][y][x] = static_cast<int16_t>(tree == 8 ? token(18) * mul[c]
                                                                              : token(tree + 10) * 16 + predict(y, x));
                    } else {
                        int nreps;
                        do {
                            nreps = col > 2 ? token(9) + 1 : 1;
                            for (int rep = 0; rep < 8 && rep < nreps && col > 0; ++rep) {
                                col -= 2;
                                for (int y = 1; y < 3; ++y)
                                    for (int x = col + 1; x >= col; --x)
                                        buf[c][y][x] = static_cast<int16_t>(predict(y, x));
                                if (rep & 1) {
                                    int step = token(10) * 16;
                                    for (int y = 1; y < 3; ++y)
                                        for (int x = col + 1; x >= col; --x)
                                            buf[c][y][x] = static_cast<int16_t>(buf[c][y][x] + step);
                                }
                            }
                        } while (nreps == 9);
                    }
                }
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < half; ++x) {
                        int v = mul[c] ? std::max(buf[c][y + 1][x] * 16 / mul[c], 0) : 0;
                        if (c)
                            store(row + y * 2 + c - 1, x * 2 + 2 - c, v);
                        else
                            store(row + r * 2 + y, x * 2 + y, v);
                    }
                if (c)
                    std::memcpy(buf[c][0], buf[c][2], sizeof buf[c][0]);
                else
                    std::memmove(buf[0][0] + 1, buf[0][2], sizeof buf[0][0] - sizeof buf[0][0][0]);
            }
        }
        // Neighbours must exist on both sides, so this needs at least two columns of the stored rows.
        const int columns = std::min<int>(width, raw_width);
        if (columns < 2)
            continue;
        for (int y = row; y < row + 4; ++y)
            for (int x = 0; x < columns; ++x)
                if ((x + y) & 1 && uint64_t(y) * raw_width + x < raw_size) {
                    int l = x ? x - 1 : x + 1;
                    int r = x + 1 < columns ? x + 1 : x - 1;
                    int v = (sample(y, x) - 2048) * 2 + (sample(y, l) + sample(y, r)) / 2;
                    raw_image[uint64_t(y) * raw_width + x] = static_cast<uint16_t>(std::max(v, 0));
                }
    }
    const uint64_t samples = std::min(uint64_t{height} * width, raw_size);
    for (uint64_t i = 0; i < samples; ++i)
        raw_image[i] = tone_curve[raw_image[i]];
    white_level = 0x3FFF;
}

} // namespace tolvex
