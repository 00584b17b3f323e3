// A frame is a slow two-dimensional gradient, offset per colour-filter site, plus noise whose spread
// grows with the signal; values stay inside the bit depth.
#include "tests/support/sample_frames.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tolvex::test {

std::vector<uint16_t> synthetic_frame(int width, int height, int bits, uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double top = std::ldexp(1.0, bits) - 1;
    std::vector<uint16_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            double light = 0.15 + 0.5 * (static_cast<double>(r) / std::max(height, 1)) +
                           0.25 * std::sin(static_cast<double>(c) / (width / 6.0 + 1)) *
                               std::cos(static_cast<double>(r) / (height / 4.0 + 1));
            double site = ((r & 1) ? 0.8 : 1.0) * ((c & 1) ? 0.6 : 1.0);
            double mean = top * std::clamp(light * site, 0.0, 1.0) * 0.8;
            double value = mean + noise(random) * std::sqrt(mean + 4.0) * 0.8;
            frame[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)] =
                static_cast<uint16_t>(std::clamp(std::lround(value), 0L, static_cast<long>(top)));
        }
    return frame;
}

} // namespace tolvex::test
