// A field (or the whole frame) is one continuous bit stream of rows and their padding, cut into units; each unit's
// bytes are written least significant first. Filler bytes go after the units a reader must have loaded when it takes
// the tenth sample.
#include "tests/support/bit_packer.h"

#include <stdexcept>

namespace tolvex::test {

namespace {

// One stream: the rows in file order, packed and with their fillers.
std::vector<uint8_t> pack_field(const std::vector<uint16_t>& frame, int samples_per_row, const std::vector<int>& rows,
                                const packed_layout& l) {
    std::vector<bool> bits;
    std::vector<size_t> filler_after; // data bytes before each filler
    auto put = [&](uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i)
            bits.push_back(value >> i & 1);
    };
    const size_t pad = l.row_bytes * 8 - static_cast<size_t>(samples_per_row) * static_cast<size_t>(l.bits);
    for (int r : rows) {
        for (int place = 0; place < samples_per_row; ++place) {
            uint32_t col = static_cast<uint32_t>(place) ^ l.column_xor;
            put(col < static_cast<uint32_t>(samples_per_row)
                    ? frame[static_cast<size_t>(r) * static_cast<size_t>(samples_per_row) + col]
                    : 0,
                l.bits);
            if (l.filler && place % 10 == 9) {
                size_t units = (bits.size() + static_cast<size_t>(l.unit) - 1) / static_cast<size_t>(l.unit);
                filler_after.push_back(units * static_cast<size_t>(l.unit / 8));
            }
        }
        bits.insert(bits.end(), pad, false);
    }
    while (bits.size() % static_cast<size_t>(l.unit))
        bits.push_back(false);
    std::vector<uint8_t> data;
    for (size_t u = 0; u < bits.size(); u += static_cast<size_t>(l.unit)) {
        uint32_t value = 0;
        for (int i = 0; i < l.unit; ++i)
            value = value << 1 | bits[u + static_cast<size_t>(i)];
        for (int i = 0; i < l.unit; i += 8)
            data.push_back(static_cast<uint8_t>(value >> i));
    }
    std::vector<uint8_t> out;
    size_t next_filler = 0;
    for (size_t i = 0; i <= data.size(); ++i) {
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
    if (!l.fields || !l.second_field_offset) {
        // Without a second offset the odd rows simply continue the stream.
        if (l.fields) {
            all = even;
            all.insert(all.end(), odd.begin(), odd.end());
        }
        out = pack_field(frame, samples_per_row, all, l);
    } else {
        out = pack_field(frame, samples_per_row, even, l);
        if (l.second_field_offset < out.size())
            throw std::invalid_argument("bit packer: the second field overlaps the first");
        out.resize(l.second_field_offset, 0);
        std::vector<uint8_t> second = pack_field(frame, samples_per_row, odd, l);
        out.insert(out.end(), second.begin(), second.end());
    }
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
            const uint16_t* s = frame.data() + static_cast<size_t>(r) * static_cast<size_t>(width) + c;
            for (int i = 0; i < 4; ++i)
                row.push_back(static_cast<uint8_t>(s[i] >> 2));
            row.push_back(static_cast<uint8_t>((s[0] & 3) | (s[1] & 3) << 2 | (s[2] & 3) << 4 | (s[3] & 3) << 6));
        }
        if (little_endian && row.size() % 4)
            throw std::invalid_argument("ten-bit groups: little-endian rows reverse whole groups of four bytes");
        for (size_t i = 0; i < row.size(); ++i)
            out.push_back(row[little_endian ? i ^ 3 : i]);
    }
    return out;
}

std::vector<uint8_t> pack_rollei_groups(const std::vector<uint16_t>& frame) {
    const size_t second = frame.size() * 5 / 8;
    auto at = [&](size_t i) -> uint32_t { return i < frame.size() ? frame[i] & 0x3FF : 0; };
    std::vector<uint8_t> out;
    for (size_t g = 0; 5 * g < second; ++g) {
        uint32_t acc = at(second + 3 * g) << 20 | at(second + 3 * g + 1) << 10 | at(second + 3 * g + 2);
        for (int k = 0; k < 5; ++k) {
            uint32_t first = at(5 * g + static_cast<size_t>(k));
            out.push_back(static_cast<uint8_t>((acc >> (24 - 6 * k) & 63) << 2 | first >> 8));
            out.push_back(static_cast<uint8_t>(first));
        }
    }
    return out;
}

} // namespace tolvex::test
