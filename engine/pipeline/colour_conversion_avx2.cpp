// The colour-conversion kernel built for AVX2; on x86-64 the build compiles this file alone with -mavx2.
// It includes nothing with external inline definitions, so no AVX2 code can stand in for shared code.
#include "engine/pipeline/colour_kernel.h"

namespace tolvex {

#if defined(__AVX2__)
void convert_pixels_avx2(const uint16_t* source, uint16_t* destination, size_t count, const float (*matrix)[4], int n,
                         uint32_t (*histogram)[0x2000]) {
    convert_pixels_with<avx2_lanes>(source, destination, count, matrix, n, histogram);
}
#endif

} // namespace tolvex
