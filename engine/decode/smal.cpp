// SMaL's adaptive range coding: three symbols per pixel from three self-adjusting bin models,
// segments with their own file ranges, and rows left out of the coding rebuilt from neighbours.
#include <algorithm>

#include "engine/core/bit_readers.h"
#include "engine/core/engine.h"

namespace tolvex {

namespace {

// The pattern repeats every eight rows and is anchored at the bottom: the last row tests bit 7,
// the row seven above it bit 0.
bool is_hole_row(int holes, int row, int raw_height) {
    return holes >> ((row - raw_height) & 7) & 1;
}

} // namespace

// segment[0] holds the first pixel index and its file offset, segment[1] the end of both. Models,
// range state and predictors start afresh on each call, so a segment depends on no earlier one.
void c_tolvex_core::decode_smal_segment(const uint32_t (*segment)[2], int holes) {
    // Per model: bin mask, donor bin, symbols counted for that donor, their limit, then falling
    // bin bounds. Bin b spans m[b + 5] up to m[b + 4]; the closing 0 ends the bin search.
    uint8_t model[3][13] = {{7, 7, 0, 0, 63, 55, 47, 39, 31, 23, 15, 7, 0},
                            {7, 7, 0, 0, 63, 55, 47, 39, 31, 23, 15, 7, 0},
                            {3, 3, 0, 0, 63, 47, 31, 15, 0}};
    if (!raw_image || !raw_width)
        return;
    int high = 0xFF, carry = 0, nbits = 8, count = 0;
    uint16_t data = 0, range = 0;
    uint8_t pred[2] = {0, 0};
    seek_file(uint32_t(segment[0][1] + 1));
    read_bits(-1);
    // Pixel indices come from the file: the segment is cut at the end of the stored frame.
    const uint32_t frame = uint32_t{raw_width} * raw_height;
    const uint32_t end = std::min(segment[1][0], frame);
    // Each stored row the segment finishes is a unit of the data.
    uint64_t row_end = (uint64_t{segment[0][0]} / raw_width + 1) * raw_width;
    for (uint32_t pix = segment[0][0]; pix < end; ++pix) {
        int symbol[3];
        for (int s = 0; s < 3; ++s) {
            uint8_t* m = model[s];
            data = static_cast<uint16_t>(data << nbits | read_bits(nbits));
            // A negative carry shortens the scan below, so that bits of an earlier run of ones are
            // not counted again as part of a new run.
            if (carry < 0) {
                nbits += carry + 1;
                carry = nbits < 1 ? nbits - 1 : 0;
            }
            // Looks for eight ones in a row. The bit after them is a carry: it is removed, added
            // into the run, and the lower bits move up to make room for a fresh one. With nbits 2,
            // 0x3FE becomes 0x400.
            while (--nbits >= 0)
                if ((data >> nbits & 0xFF) == 0xFF)
                    break;
            if (nbits > 0)
                data = static_cast<uint16_t>(((data & ((1 << (nbits - 1)) - 1)) << 1) |
                                             ((data + ((data & (1 << (nbits - 1))) << 1)) & (0xFFFF << nbits)));
            if (nbits >= 0) {
                data = static_cast<uint16_t>(data + read_bits(1));
                carry = nbits - 8;
            }
            // A range that damage shrank to nothing keeps the previous symbol's count.
            if (high >> 4)
                count = ((((data - range + 1) & 0xFFFF) << 2) - 1) / (high >> 4);
            int bin = 0;
            // With high 255 the scale is 15, so a distance of 206 from range gives count 55 and
            // bin 0, while 205 gives 54 and bin 1.
            while (m[bin + 5] > count)
                ++bin;
            // Bin 0 keeps the old high and so takes the rounding remainder. From high 255 its low
            // is 206, leaving 49, which two shifts bring to 196.
            int low = m[bin + 5] * (high >> 4) >> 2;
            if (bin)
                high = m[bin + 4] * (high >> 4) >> 2;
            high -= low;
            // Damaged data can leave no range at all; sixteen steps shift everything out anyway.
            for (nbits = 0; high << nbits < 128 && nbits < 16; ++nbits) {
            }
            range = static_cast<uint16_t>((range + low) << nbits);
            high <<= nbits;
            int next = m[1];
            if (++m[2] > m[3]) {
                next = (next + 1) & m[0];
                m[3] = static_cast<uint8_t>((m[next + 4] - m[next + 5]) >> 2);
                m[2] = 1;
            }
            // The donor gives one unit of width to the coded bin by shifting the bounds between
            // them, but never its last unit. With donor 7 and bin 5, bounds 15 and 7 become 14 and
            // 6.
            if (m[m[1] + 4] - m[m[1] + 5] > 1) {
                if (bin < m[1])
                    for (int i = bin; i < m[1]; ++i)
                        --m[i + 5];
                else if (next <= bin)
                    for (int i = m[1]; i < bin; ++i)
                        ++m[i + 5];
            }
            m[1] = static_cast<uint8_t>(next);
            symbol[s] = bin;
        }
        // Symbols 5, 2, 1 give magnitude 32 + 8 + 1 = 41, negated because bit 2 of the first is
        // set. A negative zero stands for -128.
        uint8_t diff = static_cast<uint8_t>(symbol[2] << 5 | symbol[1] << 2 | (symbol[0] & 3));
        if (symbol[0] & 4)
            diff = diff ? static_cast<uint8_t>(-diff) : 0x80;
        // Within twelve bytes of the data end, pixels just repeat their predictor.
        if (static_cast<uint64_t>(tell_file()) + 12 >= segment[1][1])
            diff = 0;
        raw_image[pix] = pred[pix & 1] = static_cast<uint8_t>(pred[pix & 1] + diff);
        // With the loop's own increment this moves from column 0 to 3, then 4 and 7, leaving the
        // columns that fill_smal_holes rebuilds.
        if (!(pix & 1) && is_hole_row(holes, static_cast<int>(pix / raw_width), raw_height))
            pix += 2;
        for (; pix + 1 >= row_end; row_end += raw_width)
            data_unit_done();
    }
    white_level = 0xFF;
}

void c_tolvex_core::fill_smal_holes(int holes) {
    if (!raw_image)
        return;
    auto raw = [&](int r, int c) -> uint16_t& { return raw_image[static_cast<size_t>(r) * raw_width + c]; };
    // Averages the middle two of four values: 10, 20, 30 and 90 give 25.
    auto mid = [](int a, int b, int c, int d) {
        return (a + b + c + d - std::min({a, b, c, d}) - std::max({a, b, c, d})) >> 1;
    };
    const int columns = std::min<int>(width, raw_width);
    const int rows = std::min<int>(height, raw_height);
    for (int row = 2; row < rows - 2; ++row) {
        if (!is_hole_row(holes, row, raw_height))
            continue;
        for (int col = 1; col < columns - 1; col += 4)
            raw(row, col) = static_cast<uint16_t>(
                mid(raw(row - 1, col - 1), raw(row - 1, col + 1), raw(row + 1, col - 1), raw(row + 1, col + 1)));
        // The same-row neighbours were decoded, not rebuilt. Rows two away are used only if
        // neither is a hole row, since this column is missing there too.
        for (int col = 2; col < columns - 2; col += 4)
            if (is_hole_row(holes, row - 2, raw_height) || is_hole_row(holes, row + 2, raw_height))
                raw(row, col) = static_cast<uint16_t>((raw(row, col - 2) + raw(row, col + 2)) >> 1);
            else
                raw(row, col) = static_cast<uint16_t>(
                    mid(raw(row, col - 2), raw(row, col + 2), raw(row - 2, col), raw(row + 2, col)));
    }
}

void c_tolvex_core::decode_smal_v6() {
    seek_file(16);
    const uint32_t segment[2][2] = {{0, read_u16()}, {uint32_t{raw_width} * raw_height, 0x7FFFFFFF}};
    begin_data_units(raw_height);
    decode_smal_segment(segment, 0);
}

void c_tolvex_core::decode_smal_v9() {
    seek_file(67);
    uint32_t table = read_u32();
    int segments = static_cast<uint8_t>(get_byte());
    // The count is one byte, so 255 segments plus the closing entry fit exactly; that entry gives
    // the last segment its end.
    uint32_t pairs[256][2];
    seek_file(table);
    for (int i = 0; i < segments * 2; ++i)
        pairs[i / 2][i & 1] = read_u32() + (i & 1 ? raw_data_offset : 0);
    seek_file(78);
    int holes = static_cast<uint8_t>(get_byte());
    seek_file(88);
    pairs[segments][0] = uint32_t{raw_width} * raw_height;
    pairs[segments][1] = read_u32() + raw_data_offset;
    // Segments of a camera's file follow each other; where a damaged table makes them overlap, the
    // pixels already decoded are not decoded again, so the work stays bounded by the frame.
    uint32_t decoded_up_to = 0;
    begin_data_units(raw_height);
    for (int i = 0; i < segments; ++i) {
        const uint32_t segment[2][2] = {{std::max(pairs[i][0], decoded_up_to), pairs[i][1]},
                                        {pairs[i + 1][0], pairs[i + 1][1]}};
        decode_smal_segment(segment, holes);
        decoded_up_to = std::max(decoded_up_to, pairs[i + 1][0]);
    }
    // Filling reads rows below the current one, so it has to wait for all segments.
    if (holes)
        fill_smal_holes(holes);
}

} // namespace tolvex
