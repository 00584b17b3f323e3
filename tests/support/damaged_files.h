// Camera files as damage leaves them: cut short at any byte, frames of no width or height, headers that claim
// far more than the file holds. The whole file is laid out so that a cut falls where a test wants it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvex::test {

// An ARRI file of width x height 12-bit samples, packed, none of them stored.
std::vector<uint8_t> arri_header_file(uint32_t width, uint32_t height);

// A DNG whose raw samples (16-bit, uncompressed, a smooth ramp) come first after its directories and whose
// JPEG preview ends the file, so that cutting it removes preview bytes before sample bytes.
struct laid_out_dng {
    std::vector<uint8_t> bytes;
    size_t data_start = 0, data_end = 0;
    size_t preview_start = 0;
};
laid_out_dng dng_with_preview_last(uint16_t width, uint16_t height, uint16_t preview_width, uint16_t preview_height);

// The first n bytes of a file.
std::vector<uint8_t> cut_at(const std::vector<uint8_t>& bytes, size_t n);

} // namespace tolvex::test
