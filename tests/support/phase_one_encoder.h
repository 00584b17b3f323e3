// Writers for the Phase One back's data: the compressed row coding (with the per-row offset table)
// and maker blocks of calibration entries, as the decoder and the sensor correction read them.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/byte_writer.h"

namespace tolvex::test {

// Rows of pixel values (before black subtraction), coded per 8-column group with the shortest
// length that holds each parity's differences; a group repeats ("keeps") the previous length when
// it suffices. Returns the coded rows; row_offsets receives each row's offset from the first.
std::vector<uint8_t> phase_one_compress(const std::vector<std::vector<uint16_t>>& rows, endian order,
                                        std::vector<uint32_t>& row_offsets);

// A maker block: byte-order mark, the entry list, and each entry's data after it.
struct phase_one_entry {
    uint32_t tag;
    std::vector<uint8_t> data;
};
std::vector<uint8_t> phase_one_maker_block(const std::vector<phase_one_entry>& entries, endian order);

} // namespace tolvex::test
