// Kodak's YCbCr row pairs (C603), the 65000 block coding with its raw, YCbCr and RGB users, and the
// 262 chessboard-predicted coding of the DCS Pro 14 family.
#include <algorithm>
#include <cstring>

#include "engine/core/bit_readers.h"
#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/decode/kodak_tables.h"

namespace tolvex {

// Each decoder writes the buffer its files get: a header that leads the processor to allocate the
// other one (colour filter or not) decodes nothing.

void c_tolvex_core::decode_kodak_c603() {
    if (!image)
        return;
    // Sized for both widths, so that a header whose width exceeds raw_width reads zeros, not memory.
    const size_t row_bytes = 3u * std::max(raw_width, width);
    owned_buffer<uint8_t[]> pixel(static_cast<uint8_t*>(guarded_calloc(row_bytes, 1)));
    fail_memory(pixel.get(), "memory error");
    const int columns = std::min<int>(raw_width, width);
    for (int row = 0; row < height; ++row) {
        if (~row & 1 && read_bytes(pixel.get(), raw_width, 3) < 3)
            signal_data_error();
        // The buffer holds the even row's luma, then cb and cr bytes alternating, then the odd
        // row's luma, each part width bytes long.
        const uint8_t* luma = pixel.get() + width * 2 * (row & 1);
        working_pixel* out = image.get() + static_cast<size_t>(row) * width;
        for (int col = 0; col < columns; ++col) {
            int y = luma[col];
            int cb = pixel[width + (col & ~1)] - 128;
            int cr = pixel[width + (col & ~1) + 1] - 128;
            // With y 100, cb 20 and cr -8 the shift gives 3, so green is 97, red 89 and blue 117.
            int g = y - ((cb + cr + 2) >> 2);
            int rgb[3] = {g + cr, g, g + cb};
            for (int c = 0; c < 3; ++c)
                out[col][c] = tone_curve[std::clamp(rgb[c], 0, 255)];
        }
    }
    white_level = tone_curve[255];
}

// Fills out with n values and returns 0 when they are differences the caller must sum, 1 when they
// are samples already. out needs room for n rounded up to a multiple of 8, because the raw path
// below writes whole groups of eight.
int c_tolvex_core::read_kodak_65000_block(int16_t* out, int n) {
    const int64_t start = tell_file();
    const int m = (std::clamp(n, 0, 768) + 3) & ~3;
    uint8_t length[768];
    for (int i = 0; i < m; i += 2) {
        int c = get_byte();
        length[i] = static_cast<uint8_t>(c & 15);
        length[i + 1] = static_cast<uint8_t>((c >> 4) & 15);
        // A coded difference has at most 12 bits, so a larger nibble means the block has no length
        // table: reading starts over from its first byte as packed 12-bit samples, eight in six
        // words.
        if ((c & 15) > 12 || (c >> 4) > 12) {
            seek_file(start);
            for (int i8 = 0; i8 < m; i8 += 8) {
                uint16_t r[6];
                read_u16_array(r, 6);
                // The spare top nibbles of the even words make one sample, those of the odd words
                // the next: even words 0x1234, 0x5678 and 0x9ABC give 0x159.
                out[i8] = static_cast<int16_t>((r[0] >> 12) << 8 | (r[2] >> 12) << 4 | r[4] >> 12);
                out[i8 + 1] = static_cast<int16_t>((r[1] >> 12) << 8 | (r[3] >> 12) << 4 | r[5] >> 12);
                for (int j = 0; j < 6; ++j)
                    out[i8 + 2 + j] = static_cast<int16_t>(r[j] & 0xFFF);
            }
            return 1;
        }
    }
    // Bits arrive as two big-endian 16-bit halves, the first one lower, so a byte at the end of the
    // file (-1) is added as it reads.
    uint64_t accumulator = 0;
    int count = 0;
    // The lengths took m / 2 bytes, here 2 past a multiple of 4; this half word brings the block
    // back to whole 32-bit steps.
    if (m % 8 == 4) {
        int a = get_byte();
        int b = get_byte();
        accumulator = static_cast<uint64_t>(static_cast<int64_t>(a) * 256 + b);
        count = 16;
    }
    for (int i = 0; i < m; ++i) {
        int len = length[i];
        if (count < len) {
            // j ^ 8 swaps the bytes within each half: 12 34 56 78 (hex) adds 0x56781234 when count
            // is 0. One refill is enough, as at most 11 bits are left over and no length exceeds
            // 12.
            for (int j = 0; j < 32; j += 8)
                accumulator += static_cast<uint64_t>(static_cast<int64_t>(get_byte())) << (count + (j ^ 8));
            count += 32;
        }
        int diff = static_cast<int>(accumulator & ((1u << len) - 1));
        accumulator >>= len;
        count -= len;
        // A clear top bit marks a negative value: 3 bits holding 2 give 2 - 7 = -5, while 5 stays
        // 5.
        if (len && !(diff & 1 << (len - 1)))
            diff -= (1 << len) - 1;
        out[i] = static_cast<int16_t>(diff);
    }
    return 0;
}

void c_tolvex_core::decode_kodak_65000() {
    if (!raw_image)
        return;
    int16_t buf[768];
    const int columns = std::min<int>(width, raw_width);
    const int rows = static_cast<int>(std::min<uint64_t>(height, frame_rows()));
    begin_data_units(static_cast<uint64_t>(std::max(rows, 0)));
    for (int row = 0; row < rows; ++row) {
        // Columns past raw_width are decoded too, though not stored, because the next block starts
        // where this one's bytes end.
        for (int col = 0; col < width; col += 256) {
            int len = std::min(256, width - col);
            int pred[2] = {0, 0};
            int raw = read_kodak_65000_block(buf, len);
            for (int k = 0; k < len; ++k) {
                // Even and odd columns keep separate sums, restarted in each block: differences
                // 10, 20, 3, -4 give 10, 20, 13, 16.
                int index = raw ? buf[k] : (pred[k & 1] += buf[k]);
                uint16_t sample = tone_curve[static_cast<uint16_t>(index)];
                if (sample > 4095)
                    signal_data_error();
                if (col + k < columns)
                    raw_image[static_cast<size_t>(row) * raw_width + col + k] = sample;
            }
        }
        data_unit_done();
    }
}

void c_tolvex_core::decode_kodak_ycbcr() {
    if (!image)
        return;
    int16_t buf[768];
    begin_data_units((height + 1u) / 2);
    for (int row = 0; row < height; row += 2, data_unit_done())
        for (int col = 0; col < width; col += 128) {
            int len = std::min(128, width - col);
            read_kodak_65000_block(buf, len * 3);
            int y[2][2] = {{0, 0}, {0, 0}};
            int cb = 0, cr = 0;
            const int16_t* bp = buf;
            for (int i = 0; i < len; i += 2, bp += 2) {
                // Each two by two group is four luma differences and then its chroma pair, which
                // is needed first and so read ahead of bp.
                cb += bp[4];
                cr += bp[5];
                int g = -((cb + cr + 2) >> 2);
                int rgb[3] = {g + cr, g, g + cb};
                for (int j = 0; j < 2; ++j)
                    for (int k = 0; k < 2; ++k) {
                        y[j][k] = y[j][k ^ 1] + *bp++;
                        if (y[j][k] >> 10)
                            signal_data_error();
                        // Tested only after bp has moved on, so a pixel outside the frame still
                        // uses up its difference.
                        if (row + j >= height || col + i + k >= width)
                            continue;
                        working_pixel& out = image[static_cast<size_t>(row + j) * width + col + i + k];
                        for (int c = 0; c < 3; ++c)
                            out[c] = tone_curve[std::clamp(y[j][k] + rgb[c], 0, 0xFFF)];
                    }
            }
        }
}

void c_tolvex_core::decode_kodak_rgb() {
    raw_image.reset();
    if (!image)
        return;
    int16_t buf[768];
    working_pixel* out = image.get();
    begin_data_units(height);
    for (int row = 0; row < height; ++row, data_unit_done())
        for (int col = 0; col < width; col += 256) {
            int len = std::min(256, width - col);
            read_kodak_65000_block(buf, len * 3);
            int rgb[3] = {0, 0, 0};
            const int16_t* bp = buf;
            for (int i = 0; i < len; ++i, ++out)
                for (int c = 0; c < 3; ++c) {
                    (*out)[c] = static_cast<uint16_t>(rgb[c] += *bp++);
                    // A negative sum wraps to a large 16-bit value, so this catches both ends of
                    // the range.
                    if ((*out)[c] > 4095)
                        signal_data_error();
                }
        }
}

void c_tolvex_core::decode_kodak_262() {
    if (!raw_image)
        return;
    owned_buffer<uint16_t[]> tables[2];
    for (int t = 0; t < 2; ++t) {
        const uint8_t* cursor = kodak::kodak_262_codes[t];
        tables[t] = build_huffman_table(cursor, cursor + sizeof kodak::kodak_262_codes[t]);
    }
    const uint32_t strips = (raw_height + 63u) / 32;
    owned_buffer<uint8_t[]> work(static_cast<uint8_t*>(guarded_calloc(uint64_t{raw_width} * 32, 1)));
    owned_buffer<uint32_t[]> offsets(static_cast<uint32_t*>(guarded_calloc(strips, sizeof(uint32_t))));
    fail_memory(work.get(), "memory error");
    fail_memory(offsets.get(), "memory error");
    byte_order = 0x4D4D;
    for (uint32_t s = 0; s < strips; ++s)
        offsets[s] = read_u32();
    int64_t p = 0;
    begin_data_units(raw_height);
    for (int row = 0; row < raw_height; ++row, data_unit_done()) {
        // Each strip of 32 rows has its own offset and restarts work, so no prediction reaches
        // into the strip before.
        if (row % 32 == 0) {
            seek_file(offsets[row / 32]);
            read_bits(-1);
            p = 0;
        }
        for (int col = 0; col < raw_width; ++col) {
            const int chess = (row + col) & 1;
            // The two neighbours share the site's chessboard colour: up-left and up-right when
            // chess is 0, two to the left and two rows up when it is 1.
            int64_t a = chess ? p - 2 : p - raw_width - 1;
            int64_t b = chess ? p - 2 * raw_width : p - raw_width + 1;
            if (col <= chess || a < 0)
                a = b;
            if (b < 0)
                b = a;
            // In a strip's first row there is nothing above to use, so the sample two to the left
            // serves for both.
            if (a < 0 && col > 1)
                a = b = p - 2;
            int pred = a < 0 ? 0 : (work[a] + work[b]) >> 1;
            int value = pred + read_ljpeg_difference(tables[chess].get());
            // True for negative values as well as those above 255; the low byte is kept and feeds
            // later predictions.
            if (value >> 8)
                signal_data_error();
            work[p] = static_cast<uint8_t>(value);
            raw_image[static_cast<size_t>(row) * raw_width + col] = tone_curve[work[p]];
            ++p;
        }
    }
}

} // namespace tolvex
