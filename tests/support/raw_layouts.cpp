// The layouts are their own inverses up to the key (Phase One) or a fixed rotation per row (DC120).
#include "tests/support/raw_layouts.h"

namespace tolvex::test {

std::vector<uint16_t> scramble_phase_one(std::vector<uint16_t> s, uint32_t format, uint16_t a, uint16_t b) {
    if (format == 0)
        return s;
    const uint16_t mask = format == 1 ? 0x5555 : 0x1354;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        // Each word keeps its own mask bits and takes the rest from its partner: 0xFFFF and 0
        // under 0x5555 give 0x5555 and 0xAAAA before the XOR. Both are computed before either is
        // stored; an odd last sample stays untouched.
        uint16_t x = static_cast<uint16_t>((s[i] & mask) | (s[i + 1] & ~mask));
        uint16_t y = static_cast<uint16_t>((s[i + 1] & mask) | (s[i] & ~mask));
        s[i] = static_cast<uint16_t>(x ^ a);
        s[i + 1] = static_cast<uint16_t>(y ^ b);
    }
    return s;
}

std::vector<uint8_t> rotate_dc120_rows(const std::vector<uint8_t>& frame, int width, int rows) {
    static constexpr int mul[4] = {162, 192, 187, 92};
    static constexpr int add[4] = {0, 636, 424, 212};
    std::vector<uint8_t> out(static_cast<size_t>(rows) * 848);
    for (int r = 0; r < rows; ++r) {
        // Row 5 shifts by 5 * 192 + 636 = 1596, so its first sample lands at byte 748 and sample
        // 100 wraps to byte 0. A width below 848 leaves zeros in the gap.
        int shift = r * mul[r & 3] + add[r & 3];
        for (int c = 0; c < width; ++c)
            out[static_cast<size_t>(r) * 848 + static_cast<size_t>((c + shift) % 848)] =
                frame[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)];
    }
    return out;
}

} // namespace tolvex::test
