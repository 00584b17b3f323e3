// A field (or the whole frame) is one continuous bit stream of rows and their padding, cut into units; each unit's
// bytes are written least significant first. Filler bytes go after the units a reader must have loaded when it takes
// the tenth sample.
#include "tests/support/bit_packer.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/bit_writer.h"

namespace tolvex::test {

namespace {

// One stream: the rows in file order, packed and with their fillers.
std::vector<uint8_t> pack_field(const std::vector<uint16_t>& frame, int samples_per_row, const std::vector<int>& rows,
                                const packed_layout& l) {
    bit_writer bits;
    // Counts the bits put so far, padding included and across row ends; both the filler offsets
    // and the rounding to whole units are worked out from it.
    uint64_t written = 0;
    std::vector<uint64_t> filler_after; // data bytes before each filler
    const uint64_t unit = static_cast<uint64_t>(l.unit);
    // Unsigned arithmetic: pack_samples has already rejected rows too short for their samples,
    // otherwise this would wrap. Ten 12-bit samples in 16 bytes leave 128 - 120 = 8 bits.
    const size_t pad = l.row_bytes * 8 - static_cast<size_t>(samples_per_row) * static_cast<size_t>(l.bits);
    for (int r : rows) {
        for (int place = 0; place < samples_per_row; ++place) {
            // The XOR can point past the row's end, and such a place gets a zero: with five
            // samples and column_xor 1, place 4 maps to column 5.
            uint32_t col = static_cast<uint32_t>(place) ^ l.column_xor;
            bits.put(col < static_cast<uint32_t>(samples_per_row)
                         ? frame[static_cast<size_t>(r) * static_cast<size_t>(samples_per_row) + col]
                         : 0,
                     l.bits);
            written += static_cast<uint64_t>(l.bits);
            // The count of ten restarts with each row, but the offset is measured from the start
            // of the stream, rounded up to whole units. After 120 bits a 16-bit unit gives 8
            // units, so offset 16; an 8-bit unit gives 15.
            if (l.filler && place % 10 == 9)
                filler_after.push_back((written + unit - 1) / unit * (unit / 8));
        }
        // Padding can be longer than the 32 bits one put accepts, so it goes out in pieces of at
        // most 16.
        for (size_t left = pad; left > 0; left -= std::min<size_t>(left, 16))
            bits.put(0, static_cast<int>(std::min<size_t>(left, 16)));
        written += pad;
    }
    // The first step reaches a byte boundary, the later ones add whole bytes: 12 bits with a
    // 32-bit unit go to 16, 24, 32. This also leaves nothing for the flush inside take() to pad
    // with ones.
    for (; written % unit; written += 8 - written % 8)
        bits.put(0, static_cast<int>(8 - written % 8));
    std::vector<uint8_t> data = bits.take();
    // Bytes of a unit lie least significant first.
    const size_t unit_bytes = static_cast<size_t>(l.unit / 8);
    for (size_t u = 0; u + unit_bytes <= data.size(); u += unit_bytes)
        std::reverse(data.begin() + static_cast<long>(u), data.begin() + static_cast<long>(u + unit_bytes));
    std::vector<uint8_t> out;
    out.reserve(data.size() + filler_after.size());
    size_t next_filler = 0;
    // Offsets count data bytes only, so fillers already inserted don't shift later ones. The loop
    // runs one step past the data to place a filler that falls at its very end.
    for (size_t i = 0; i <= data.size(); ++i) {
        // Several fillers can share an offset: with 1-bit samples and 32-bit units, those after
        // 10, 20 and 30 bits all land at byte 4.
        while (next_filler < filler_after.size() && filler_after[next_filler] == i) {
            out.push_back(0);
            ++next_filler;
        }
        if (i < data.size())
            out.push_back(data[i]);
    }
    return out;
}

} // namespace

std::vector<uint8_t> pack_samples(const std::vector<uint16_t>& frame, int samples_per_row, int rows,
                                  const packed_layout& l) {
    if (l.unit % 8 || l.unit < 8 || l.unit > 32 || l.bits < 1 || l.bits > 32 ||
        l.row_bytes * 8 < static_cast<size_t>(samples_per_row) * static_cast<size_t>(l.bits))
        throw std::invalid_argument("bit packer: unsupported layout");
    std::vector<int> even, odd, all;
    for (int r = 0; r < rows; ++r) {
        (r & 1 ? odd : even).push_back(r);
        all.push_back(r);
    }
    std::vector<uint8_t> out;
    // A single stream rounds to a whole unit only at its end, so the odd rows may start in the
    // middle of a unit. With an offset each field is packed separately, with its own rounding and
    // filler positions.
    if (!l.fields || !l.second_field_offset) {
        // Without a second offset the odd rows simply continue the stream.
        if (l.fields) {
            all = even;
            all.insert(all.end(), odd.begin(), odd.end());
        }
        out = pack_field(frame, samples_per_row, all, l);
    } else {
        out = pack_field(frame, samples_per_row, even, l);
        // The size compared here includes the first field's fillers and final unit; an offset
        // exactly at its end is accepted.
        if (l.second_field_offset < out.size())
            throw std::invalid_argument("bit packer: the second field overlaps the first");
        out.resize(l.second_field_offset, 0);
        std::vector<uint8_t> second = pack_field(frame, samples_per_row, odd, l);
        out.insert(out.end(), second.begin(), second.end());
    }
    // Only ever lengthens the output; a longer result is kept whole.
    if (out.size() < l.total_size)
        out.resize(l.total_size, 0);
    return out;
}

} // namespace tolvex::test

namespace tolvex::test {

std::vector<uint8_t> pack_ten_bit_groups(const std::vector<uint16_t>& frame, int width, int rows, bool little_endian) {
    std::vector<uint8_t> out;
    for (int r = 0; r < rows; ++r) {
        std::vector<uint8_t> row;
        for (int c = 0; c < width; c += 4) {
            // Each step reads four samples from here, which is why width has to be a multiple of
            // 4.
            const uint16_t* s = frame.data() + static_cast<size_t>(r) * static_cast<size_t>(width) + c;
            for (int i = 0; i < 4; ++i)
                row.push_back(static_cast<uint8_t>(s[i] >> 2));
            // The first sample's low bits take the lowest two bits. Samples 1023, 0, 1, 2 give 3 +
            // 0 + 16 + 128 = 147.
            row.push_back(static_cast<uint8_t>((s[0] & 3) | (s[1] & 3) << 2 | (s[2] & 3) << 4 | (s[3] & 3) << 6));
        }
        // Rows have width / 4 * 5 bytes, so little-endian output needs a width divisible by 16:
        // width 4 gives 5 bytes and throws, width 16 gives 20.
        if (little_endian && row.size() % 4)
            throw std::invalid_argument("ten-bit groups: little-endian rows reverse whole groups of four bytes");
        // XOR with 3 mirrors the index inside its group of four: 0, 1, 2, 3 read from 3, 2, 1, 0.
        for (size_t i = 0; i < row.size(); ++i)
            out.push_back(row[little_endian ? i ^ 3 : i]);
    }
    return out;
}

std::vector<uint8_t> pack_rollei_groups(const std::vector<uint16_t>& frame) {
    // Index of the first sample to be spread over the high bits. For 16 samples it is 10, giving
    // two groups that take five samples each from the front and three each from the back.
    const size_t second = frame.size() * 5 / 8;
    // Reads past the frame yield zero, so an incomplete last group is still written in full.
    auto at = [&](size_t i) -> uint32_t { return i < frame.size() ? frame[i] & 0x3FF : 0; };
    std::vector<uint8_t> out;
    for (size_t g = 0; 5 * g < second; ++g) {
        // Three 10-bit samples make 30 bits, exactly the six spare bits in each of five byte
        // pairs.
        uint32_t acc = at(second + 3 * g) << 20 | at(second + 3 * g + 1) << 10 | at(second + 3 * g + 2);
        for (int k = 0; k < 5; ++k) {
            uint32_t first = at(5 * g + static_cast<size_t>(k));
            // Takes the six-bit pieces from the top down, with shifts 24, 18, 12, 6, 0. A piece of
            // 0x3F and a first sample of 0x2A5 give the bytes 0xFE and 0xA5.
            out.push_back(static_cast<uint8_t>((acc >> (24 - 6 * k) & 63) << 2 | first >> 8));
            out.push_back(static_cast<uint8_t>(first));
        }
    }
    return out;
}

} // namespace tolvex::test
