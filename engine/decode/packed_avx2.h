// Packed samples of 9 to 14 bits, most significant bit first, eight at a time with AVX2: a shuffle gathers each
// sample's bytes into a lane and a shift per lane aligns it. Only x86-64 builds have it; the scalar reader of
// decode_packed is its portable twin and decodes everything this declines.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvex {

// Null unless this is x86-64 and the processor has AVX2.
using unpack_samples_routine = size_t (*)(const uint8_t* stream, size_t readable, uint16_t* out, size_t samples,
                                          int bits, int unit_bytes);
unpack_samples_routine vector_unpack_routine();

#if defined(__x86_64__)
// The first whole groups of eight of samples bits-bit samples from stream (whose bytes come in units of
// unit_bytes, 1, 2 or 4, each unit's bytes from its top; stream starts on a unit), reading no byte at or past
// readable; returns how many it stored into out (a multiple of eight). Declines (returns 0) what it does not
// handle: bits outside 9 ... 14, or groups of bits bytes that would not start on a unit.
size_t unpack_samples_avx2(const uint8_t* stream, size_t readable, uint16_t* out, size_t samples, int bits,
                           int unit_bytes);
#endif

} // namespace tolvex
