// The PowerShot 600 packing: the high eight bits of every sample in their own byte, the low two bits
// of four samples gathered into one byte (samples 0-3 from the top bits down, 4-7 from the bottom up).
#include "tests/support/canon_600_writer.h"

#include <cstddef>

namespace tolvex::test {

std::vector<uint8_t> canon_600_row(const uint16_t* samples) {
    std::vector<uint8_t> row;
    row.reserve(canon_600_row_bytes);
    for (int group = 0; group < canon_600_row_samples / 8; ++group) {
        uint16_t s[8];
        for (int i = 0; i < 8; ++i)
            s[i] = samples[group * 8 + i] & 0x3FF;
        row.push_back(static_cast<uint8_t>(s[0] >> 2));
        row.push_back(static_cast<uint8_t>((s[0] & 3) << 6 | (s[1] & 3) << 4 | (s[2] & 3) << 2 | (s[3] & 3)));
        for (int i = 1; i < 8; ++i)
            row.push_back(static_cast<uint8_t>(s[i] >> 2));
        row.push_back(static_cast<uint8_t>((s[7] & 3) << 6 | (s[6] & 3) << 4 | (s[5] & 3) << 2 | (s[4] & 3)));
    }
    return row;
}

std::vector<uint8_t> canon_600_frame(const std::vector<uint16_t>& samples, int height) {
    std::vector<uint8_t> frame;
    for (int parity = 0; parity < 2; ++parity)
        for (int row = parity; row < height; row += 2) {
            std::vector<uint8_t> bytes = canon_600_row(&samples[static_cast<size_t>(row) * canon_600_row_samples]);
            frame.insert(frame.end(), bytes.begin(), bytes.end());
        }
    return frame;
}

} // namespace tolvex::test
