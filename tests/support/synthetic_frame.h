// Sensor-like sample frames for decoder fixtures and benchmarks: smooth gradients per colour with
// noise and a few hard edges, the mix that gives entropy coders their usual work.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

// width x height samples in 0 ... max_value, row-major; the same seed gives the same frame.
std::vector<uint16_t> synthetic_frame(int width, int height, int max_value, uint32_t seed = 1);

} // namespace tolvex::test
