// Builds ORF adaptively coded data: seven leading bytes, then per sample a sign-and-low-bits field, a
// unary high part (or its escape) and a binary low part sized from the colour's recent magnitudes.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

// Codes the first stored_width of every width-column row of values exactly; the columns after them are
// sent as zero differences. Throws when a difference is too large for the escape field.
std::vector<uint8_t> olympus_encode(const std::vector<uint16_t>& values, int width, int height, int stored_width);

} // namespace tolvex::test
