// Hasselblad's coding for fixtures: a lossless-JPEG header carrying the code table, then for every
// pair of columns two length codes and two difference fields, packed into little-endian 32-bit words.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

// rows: width x height samples, row-major; every row starts from 0x8000 + base.
std::vector<uint8_t> hasselblad_encode(const std::vector<uint16_t>& rows, int width, int height, uint32_t base);

} // namespace tolvex::test
