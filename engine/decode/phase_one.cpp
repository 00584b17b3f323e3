// The compressed Phase One coding: per-row offsets, 8-column groups whose difference lengths are
// announced by unary prefixes, black corrections per row half, then the back's sensor correction.
#include "engine/core/bit_readers.h"
#include "engine/core/engine.h"
#include "engine/core/memory.h"

namespace tolvex {

// Rows are reached through their file offsets. Even and odd columns keep separate predictors and
// difference lengths, and correct_phase_one runs only after every row has been stored.
void c_tolvex_core::decode_phase_one_compressed() {
    if (!raw_image)
        return;
    // Indexed by (zeros - 1) * 2 + next bit: one zero and a 0 bit give entry 0, length 8; five
    // zeros and a 0 bit give entry 8, length 14, which marks literal samples.
    static const int length_table[10] = {8, 7, 6, 9, 11, 10, 5, 12, 14, 13};
    owned_buffer<uint16_t[]> pixel(static_cast<uint16_t*>(guarded_calloc(raw_width, sizeof(uint16_t))));
    owned_buffer<uint32_t[]> row_offset(static_cast<uint32_t*>(guarded_calloc(raw_height, sizeof(uint32_t))));
    owned_buffer<int16_t[][2]> black(static_cast<int16_t(*)[2]>(guarded_calloc(raw_height, sizeof(int16_t[2]))));
    fail_memory(pixel.get(), "memory error");
    fail_memory(row_offset.get(), "memory error");
    fail_memory(black.get(), "memory error");

    seek_file(strip_table_offset);
    for (int row = 0; row < raw_height; ++row)
        row_offset[row] = read_u32();
    if (phase_one_info.black_offset) {
        seek_file(phase_one_info.black_offset);
        read_u16_array(reinterpret_cast<uint16_t*>(black.get()), 2u * raw_height);
    }
    // Input 255 gives 16383, which the later scaling by four turns into 65532, the 0xFFFC that
    // white_level starts from.
    for (int i = 0; i < 256; ++i)
        tone_curve[i] = static_cast<uint16_t>(i * i / 3.969 + 0.5);

    // A file whose first group keeps its lengths has none to keep: it starts from the shortest-prefix length.
    int len[2] = {8, 8};
    const int literal_columns_from = raw_width & ~7;
    const int black_level_of_back = static_cast<int32_t>(phase_one_info.black);
    begin_data_units(raw_height);
    for (int row = 0; row < raw_height; ++row, data_unit_done()) {
        seek_file(uint32_t(raw_data_offset + row_offset[row]));
        read_bits_msb64(-1, nullptr);
        // Predictors restart in each row, but the lengths do not: a first group without a zero
        // prefix uses those the previous row ended with.
        int pred[2] = {0, 0};
        for (int col = 0; col < raw_width; ++col) {
            if (col >= literal_columns_from) {
                len[0] = len[1] = 14;
            } else if ((col & 7) == 0) {
                for (int c = 0; c < 2; ++c) {
                    int zeros = 0;
                    while (zeros < 5 && !read_bits_msb64(1, nullptr))
                        ++zeros;
                    if (zeros)
                        len[c] = length_table[(zeros - 1) * 2 + static_cast<int>(read_bits_msb64(1, nullptr))];
                }
            }
            int& p = pred[col & 1];
            int i = len[col & 1];
            // Length 14 replaces the predictor with a 16-bit sample. Other lengths add a signed
            // step: eight bits cover -127 (raw 0) to 128 (raw 255).
            if (i == 14)
                p = static_cast<int>(read_bits_msb64(16, nullptr));
            else
                p += static_cast<int>(read_bits_msb64(i, nullptr)) + 1 - (1 << (i - 1));
            pixel[col] = static_cast<uint16_t>(p);
            // p keeps its full width while pixel wraps, so this catches negative sums and those
            // above 65535.
            if (p >> 16)
                signal_data_error();
            if (phase_one_info.format == 5 && pixel[col] < 256)
                pixel[col] = tone_curve[pixel[col]];
        }
        uint16_t* out = raw_image.get() + static_cast<size_t>(row) * raw_width;
        for (int col = 0; col < raw_width; ++col) {
            // The second index is 1 from split_column onward. Results of zero or less are not
            // stored and leave raw_image as it was.
            int v = pixel[col] * 4 - black_level_of_back + black[row][uint32_t(col) >= phase_one_info.split_column];
            if (v > 0)
                out[col] = static_cast<uint16_t>(v);
        }
    }
    pixel.reset();
    row_offset.reset();
    black.reset();
    correct_phase_one();
    white_level = 0xFFFC - phase_one_info.black;
}

} // namespace tolvex
