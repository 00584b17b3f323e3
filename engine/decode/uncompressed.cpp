// Decoders of samples stored as plain bytes or 16-bit words: whole frames, rows in tiles or shots,
// full-colour pixels, and the few cameras whose rows are rotated or interleaved in the file.
// Damaged or short data is signalled and decoding goes on; samples outside the buffers are dropped.
#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/memory.h"

namespace tolvex {

// Copies samples from the file into either the single-value raw_image or the multi-channel image,
// undoing the row order, rotation or key a format applies. Decoders that rearrange samples go
// through a line buffer, and file rows that store nothing are still read, because the next row
// follows them in the file. Several decoders set white_level at the end from the range of their
// format, while decode_unpacked reads it beforehand to find values that are too large.
void c_tolvex_core::decode_none() {}

void c_tolvex_core::decode_unpacked() {
    if (!raw_image)
        return;
    // Finds the smallest bit count whose power of two reaches white_level: 4095 gives 12, so
    // over_mask becomes 0xF000.
    int bits = 1;
    while (bits < 32 && (uint64_t{1} << bits) < white_level)
        ++bits;
    const size_t count = size_t{raw_width} * raw_height;
    read_u16_array(raw_image.get(), static_cast<uint32_t>(count));
    // The whole flag word is the shift; counts of 32 and more wrap as the hardware wraps them.
    const uint32_t shift = decoder_flags & 31;
    const uint32_t over_mask = bits >= 16 ? 0 : 0xFFFFu << bits & 0xFFFF;
    if (shift == 0 && over_mask == 0)
        return;
    // Out-of-range values are an error only in the visible area; the margins may hold anything.
    const size_t left = std::min<size_t>(left_margin, raw_width);
    const size_t right = std::min<size_t>(size_t{left_margin} + width, raw_width);
    // ORing the shifted values together is enough, since over_mask holds only high bits: one value
    // with such a bit leaves it set here.
    uint32_t over = 0;
    for (size_t row = 0; row < raw_height; ++row) {
        uint16_t* line = raw_image.get() + row * raw_width;
        for (size_t col = 0; col < raw_width; ++col)
            line[col] = static_cast<uint16_t>(line[col] >> shift);
        if (row >= top_margin && row - top_margin < height)
            for (size_t col = left; col < right; ++col)
                over |= line[col];
    }
    if (over & over_mask)
        signal_data_error();
}

void c_tolvex_core::decode_eight_bit() {
    owned_buffer<uint8_t[]> line(static_cast<uint8_t*>(guarded_calloc(raw_width, 1)));
    fail_memory(line.get(), "memory error");
    for (size_t row = 0; row < raw_height; ++row) {
        if (read_bytes(line.get(), 1, raw_width) < raw_width)
            signal_data_error();
        // Without a frame the rows are still read, so short data is signalled all the same.
        if (raw_image)
            for (size_t col = 0; col < raw_width; ++col)
                raw_image[row * raw_width + col] = tone_curve[line[col]];
    }
    white_level = tone_curve[255];
}

void c_tolvex_core::decode_leaf_hdr() {
    const bool cfa = cfa_pattern != 0;
    if (cfa ? !raw_image : !image)
        return;
    owned_buffer<uint16_t[]> line;
    if (!cfa) {
        line.reset(static_cast<uint16_t*>(guarded_calloc(raw_width, 2)));
        fail_memory(line.get(), "memory error");
    }
    // No tiling (0, as the directory parser never leaves it) reads each plane as one tile.
    const uint32_t rows_per_tile = tile_length ? tile_length : 0x7FFFFFFF;
    // Limits the copy so that x + left_margin stays inside the line; a margin as wide as the row
    // leaves nothing to copy.
    const size_t columns = std::min<size_t>(width, raw_width > left_margin ? raw_width - left_margin : 0);
    // The count runs on across planes: with 10 rows and tiles of 4, plane 0 uses offset entries 0
    // to 2 and plane 1 starts at entry 3.
    uint32_t tile = 0;
    for (int c = 0; c < tiff_samples; ++c)
        for (uint32_t r = 0; r < raw_height; ++r) {
            if (r % rows_per_tile == 0) {
                seek_file(int64_t{raw_data_offset} + 4 * int64_t{tile++});
                seek_file(read_u32());
            }
            if (cfa) {
                if (c == 0)
                    read_u16_array(raw_image.get() + size_t{r} * raw_width, raw_width);
                continue;
            }
            read_u16_array(line.get(), raw_width);
            // A working pixel has four channels; planes beyond them are read and passed over.
            if (r >= top_margin && r - top_margin < height && c < 4)
                for (size_t x = 0; x < columns; ++x)
                    image[size_t{r - top_margin} * width + x][c] = line[x + left_margin];
        }
    if (!cfa) {
        white_level = 0xFFFF;
        raw_color = 1;
    }
}

// Merges four exposures, displaced from each other by a row, a column or both, into one
// full-colour image. With zero margins, image pixel (0, 0) takes file samples (0, 0), (0, 1), (1,
// 0) and (1, 1) from shots 0 to 3. Each goes to the channel that cfa_pattern gives for its
// position in the file, not in the image.
void c_tolvex_core::decode_sinar_4shot() {
    raw_image.reset();
    image.reset();
    image_height = height;
    image_width = width;
    const uint64_t pixels = uint64_t{height} * width;
    image.reset(static_cast<working_pixel*>(guarded_calloc(pixels, sizeof(working_pixel))));
    fail_memory(image.get(), "memory error");
    image_bytes = static_cast<uint32_t>(pixels * sizeof(working_pixel));
    owned_buffer<uint16_t[]> line(static_cast<uint16_t*>(guarded_calloc(raw_width, 2)));
    fail_memory(line.get(), "memory error");
    for (int shot = 0; shot < 4; ++shot) {
        seek_file(int64_t{raw_data_offset} + 4 * shot);
        seek_file(read_u32());
        for (int64_t row = 0; row < raw_height; ++row) {
            read_u16_array(line.get(), raw_width);
            int64_t r = row - top_margin - (shot >> 1 & 1);
            if (r < 0 || r >= height)
                continue;
            for (int64_t col = 0; col < raw_width; ++col) {
                int64_t x = col - left_margin - (shot & 1);
                if (x >= 0 && x < width)
                    image[r * width + x][cfa_pattern >> ((((row * 2) & 14) + (col & 1)) * 2) & 3] = line[col];
            }
        }
    }
    // Cleared only now, because the loop above still picks channels from it.
    cfa_pattern = 0;
    half_size_shift = 0;
}

// Three values are read per pixel, so the fourth channel keeps what it held.
void c_tolvex_core::decode_imacon_full() {
    if (!image)
        return;
    for (size_t i = 0, n = size_t{height} * width; i < n; ++i)
        read_u16_array(image[i], 3);
}

void c_tolvex_core::decode_phase_one() {
    seek_file(phase_one_info.key_offset);
    uint16_t key[2];
    key[0] = read_u16();
    key[1] = read_u16();
    const uint16_t mask = phase_one_info.format == 1 ? 0x5555 : 0x1354;
    seek_file(raw_data_offset);
    if (!raw_image)
        return;
    const size_t count = size_t{raw_width} * raw_height;
    read_u16_array(raw_image.get(), static_cast<uint32_t>(count));
    if (phase_one_info.format == 0)
        return;
    uint16_t* s = raw_image.get();
    // After the XOR with its key, each sample of a pair trades the bits outside mask with the
    // other. With mask 0x5555, x = 0xFFFF and y = 0 give 0x5555 and 0xAAAA. The last sample of an
    // odd count stays as read.
    for (size_t i = 0; i + 1 < count; i += 2) {
        uint16_t x = s[i] ^ key[0], y = s[i + 1] ^ key[1];
        s[i] = static_cast<uint16_t>((x & mask) | (y & ~mask));
        s[i + 1] = static_cast<uint16_t>((y & mask) | (x & ~mask));
    }
}

void c_tolvex_core::decode_kodak_dc120() {
    static constexpr int mul[4] = {162, 192, 187, 92};
    static constexpr int add[4] = {0, 636, 424, 212};
    uint8_t line[848] = {};
    for (int row = 0; row < height; ++row) {
        if (read_bytes(line, 1, 848) < 848)
            signal_data_error();
        if (!raw_image || row >= raw_height)
            continue;
        // Each row is stored rotated. Row 1 has shift 192 + 636 = 828, so column 0 comes from byte
        // 828 and column 20 wraps to byte 0.
        int shift = row * mul[row & 3] + add[row & 3];
        for (int col = 0; col < width && col < raw_width; ++col)
            raw_image[size_t(row) * raw_width + size_t(col)] = line[(col + shift) % 848];
    }
    white_level = 255;
}

// Even boxes below 12 fill the odd columns of odd rows, and boxes from 12 on fill the even columns
// of even rows. Odd boxes below 12 zigzag over a row pair and fill the other half of both. Single
// samples are doubled to match the sums of two, hence the maximum of 510.
void c_tolvex_core::decode_minolta_rd175() {
    uint8_t p[768] = {};
    auto store = [&](int row, int col, int value) {
        if (raw_image && row < raw_height && col < raw_width)
            raw_image[size_t(row) * raw_width + size_t(col)] = static_cast<uint16_t>(value);
    };
    for (int irow = 0; irow < 1481; ++irow) {
        if (read_bytes(p, 1, 768) < 768)
            signal_data_error();
        int box = irow / 82;
        int row = irow % 82 * 12 + (box < 12 ? box | 1 : (box - 12) * 2);
        // The first 1476 file rows cover frame rows 0 to 983. The last five are placed one by one,
        // with 1477 and 1479 read but dropped.
        switch (irow) {
        case 1476:
            row = 984;
            break;
        case 1478:
            row = 985;
            box = 1;
            break;
        case 1480:
            row = 985;
            break;
        case 1477:
        case 1479:
            continue;
        default:
            break;
        }
        // Column 5 gets p[1] + p[3], twice the mean of columns 3 and 7 in the same row.
        if (box < 12 && (box & 1)) {
            // Interpolated rows: the columns alternate between the two rows of a pair.
            for (int col = 0; col < 1533; ++col, row ^= 1)
                if (col != 1)
                    store(row, col, (col + 1) & 2 ? p[col / 2 - 1] + p[col / 2 + 1] : p[col / 2] << 1);
            // The loop flips row an odd number of times, so it is now the even row of the pair.
            // Column 1 has no sample to its left, so a single doubled neighbour is used.
            store(row, 1, p[1] << 1);
            store(row, 1533, p[765] << 1);
        } else {
            for (int col = row & 1; col < 1534; col += 2)
                store(row, col, p[col / 2] << 1);
        }
    }
    white_level = 510;
}

} // namespace tolvex
