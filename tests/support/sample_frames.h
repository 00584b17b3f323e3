// Synthetic sensor frames with the statistics of real ones (smooth light, a colour-filter alternation,
// photon noise), for fixtures and benchmarks whose coding efficiency should look like a camera's.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

// width x height samples of the given bit depth, row-major; the same seed gives the same frame.
std::vector<uint16_t> synthetic_frame(int width, int height, int bits, uint32_t seed = 1);

} // namespace tolvex::test
