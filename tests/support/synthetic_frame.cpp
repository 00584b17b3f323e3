// A frame generator that needs no image files: colour planes as ramps, small noise, bright bars.
// The noise comes from a fixed-seed generator, so fixtures are the same on every run.
#include "tests/support/synthetic_frame.h"

#include <algorithm>
#include <random>

namespace tolvex::test {

std::vector<uint16_t> synthetic_frame(int width, int height, int max_value, uint32_t seed) {
    std::vector<uint16_t> frame(static_cast<size_t>(width) * height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-max_value / 200 - 1, max_value / 200 + 1);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            int colour = (row & 1) * 2 + (col & 1);
            double ramp = (col + 1.0) / (width + 1.0) * 0.5 + (row + 1.0) / (height + 1.0) * 0.3;
            int value = static_cast<int>(max_value * (0.1 + ramp * (0.6 + 0.1 * colour)));
            if ((col / 37 + row / 53) % 7 == 3) // bars with hard edges
                value = max_value * 9 / 10;
            frame[static_cast<size_t>(row) * width + col] =
                static_cast<uint16_t>(std::clamp(value + noise(random), 0, max_value));
        }
    return frame;
}

} // namespace tolvex::test
