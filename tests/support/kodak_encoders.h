// Encoders for the Kodak and QuickTake codings, written from their rules: they produce the bytes a
// decoder reads and, for the lossy codings, the samples the decoder must reconstruct from them.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/byte_writer.h"

namespace tolvex::test {

// One 65000 block of differences (each representable in at most 12 bits): length nibbles, the
// optional 16-bit preload (when the count rounded up to 4 leaves 4 over a multiple of 8) and the
// 32-bit words of little-endian bit order.
std::vector<uint8_t> kodak_65000_coded_block(const std::vector<int16_t>& differences);
// The raw form of a block of 12-bit values (a multiple of 8 of them), 16-bit words in the given order.
// A reader takes it for raw storage only when its first byte has a nibble above 12: the caller picks
// values that make it so (value 0's top nibble is the first byte's high nibble in big-endian order).
std::vector<uint8_t> kodak_65000_raw_block(const std::vector<uint16_t>& values, endian order);

// The 262 coding of a width x height frame of byte samples, for a file whose strip-offset table
// starts at table_offset: the table (big-endian) followed by the strips.
std::vector<uint8_t> kodak_262_encode(const std::vector<uint8_t>& samples, int width, int height,
                                      uint32_t table_offset);

// QuickTake 100 data for a picture of 8-bit work values, chosen greedily from the step tables,
// with the work values the decoder must reconstruct (after sharpening, before the output curve).
struct quicktake_encoding {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> expected_work; // height x width
};
quicktake_encoding quicktake_100_encode(const std::vector<uint8_t>& target, int width, int height);

// RADC data in which every column pair is stored directly (tree value 8), so that the decoded
// samples follow from the codes alone; multiplier is written for every channel of every band.
struct radc_direct_frame {
    int width = 0, height = 0;
    bool six_bit = false; // the 243 bits-per-pixel variant
    int multiplier = 16;
    // code of column x of picture row y (the position the decoder stores it at); 0 ... 31 or 63.
    std::vector<uint8_t> codes;
};
std::vector<uint8_t> radc_direct_encode(const radc_direct_frame& frame);

} // namespace tolvex::test
