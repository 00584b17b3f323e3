// The AVX2 build of packed-sample unpacking; on x86-64 the build compiles this file alone with -mavx2, and
// decode_packed calls it only where the processor has AVX2.
#include "engine/decode/packed_avx2.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace tolvex {

#if defined(__AVX2__)
size_t unpack_samples_avx2(const uint8_t* stream, size_t readable, uint16_t* out, size_t samples, int bits,
                           int unit_bytes) {
    // Eight samples take bits bytes; each group must start on a unit for one shuffle to serve them all.
    if (bits < 9 || bits > 14 || (unit_bytes != 1 && unit_bytes != 2 && unit_bytes != 4) || bits % unit_bytes)
        return 0;
    // Lane j holds the four stream bytes from sample j's first one, as a big-endian number, so that a right
    // shift leaves the sample at the bottom. Both halves see the same sixteen bytes.
    alignas(32) uint8_t gather[32];
    alignas(32) uint32_t shift[8];
    for (int j = 0; j < 8; ++j) {
        const int first = j * bits / 8, offset = j * bits % 8;
        for (int t = 0; t < 4; ++t)
            gather[j * 4 + t] = static_cast<uint8_t>((first + 3 - t) ^ (unit_bytes - 1));
        shift[j] = static_cast<uint32_t>(32 - offset - bits);
    }
    const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(gather));
    const __m256i shifts = _mm256_load_si256(reinterpret_cast<const __m256i*>(shift));
    const __m256i mask = _mm256_set1_epi32((1 << bits) - 1);
    const size_t step = static_cast<size_t>(bits);
    size_t done = 0;
    // Every group reads sixteen bytes from its start, past its own bits bytes.
    for (size_t at = 0; done + 8 <= samples && at + 16 <= readable; done += 8, at += step) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stream + at));
        __m256i lanes = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(bytes), order);
        lanes = _mm256_and_si256(_mm256_srlv_epi32(lanes, shifts), mask);
        const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), packed);
    }
    return done;
}
#endif

} // namespace tolvex
