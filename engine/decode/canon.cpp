// The CRW coding: 64-sample blocks of Huffman-coded differences in bands of eight rows, with the two
// low bits of every sample optionally kept in an area of their own in front of the coded data.
#include <cstddef>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/decode/canon_tables.h"
#include "engine/decode/crw_bit_stream.h"

namespace tolvex {
namespace {

constexpr int64_t low_bit_area_offset = 26;
constexpr int64_t coded_data_offset = 540;
constexpr int header_scan_bytes = 16384;
constexpr int band_rows = 8;
// The one frame width whose cameras lift every small combined sample by 2.
constexpr int lifted_width = 2672;

using sample_lanes = uint16_t __attribute__((vector_size(16)));

// sample = sample * 4 + its two low bits, plus lift when that is below 512 (the sample itself below
// 128). A band has two low-bit bytes per column, so eight samples at a time in 16-bit lanes: lane k
// of a byte's four is shifted up 6 - 2k bits by a multiply, which brings its bit pair to bits 6-7.
void add_low_bits(uint16_t* pixel, const uint8_t* low_bits, uint32_t columns, int lift) {
    const sample_lanes spread = {64, 16, 4, 1, 64, 16, 4, 1};
    const sample_lanes lift_lanes = sample_lanes{} + static_cast<uint16_t>(lift);
    for (uint32_t column = 0; column < columns; ++column, low_bits += 2, pixel += 8) {
        uint16_t a = low_bits[0], b = low_bits[1];
        sample_lanes c = {a, a, a, a, b, b, b, b};
        sample_lanes s;
        std::memcpy(&s, pixel, sizeof s);
        sample_lanes small = reinterpret_cast<sample_lanes>(s < 128);
        s = static_cast<sample_lanes>((s << 2) | ((c * spread) >> 6 & 3)) + (small & lift_lanes);
        std::memcpy(pixel, &s, sizeof s);
    }
}

} // namespace

crw_code_tables c_tolvex_core::load_crw_tables(uint32_t set) {
    uint32_t index = set < crw_table_sets - 1 ? set : crw_table_sets - 1;
    crw_code_tables tables;
    const uint8_t* cursor = crw_first_code_descriptions[index];
    tables.first_code = build_huffman_table(cursor, cursor + sizeof crw_first_code_descriptions[index]);
    cursor = crw_later_code_descriptions[index];
    tables.later_code = build_huffman_table(cursor, cursor + sizeof crw_later_code_descriptions[index]);
    return tables;
}

// Coded data stuffs every 0xFF with a 0x00, so an unstuffed 0xFF at 540 means the low-bit area
// lies there. A file shorter than the scan reads as zeros past its end: the scan looks ahead, so what it
// misses is no data the frame lacks.
int c_tolvex_core::detect_crw_low_bits() {
    uint8_t header[header_scan_bytes] = {};
    seek_file(0);
    file->read_ahead(header, sizeof header);
    int result = 1;
    for (int i = coded_data_offset; i < header_scan_bytes - 1; ++i)
        if (header[i] == 0xFF) {
            if (header[i + 1] != 0)
                return 1;
            result = 0;
        }
    return result;
}

void c_tolvex_core::decode_canon_crw() {
    if (!raw_image) // a header that made the processor allocate the full-colour image instead
        return;
    // The container stores the table number as an unsigned 32-bit value.
    crw_code_tables tables = load_crw_tables(static_cast<uint32_t>(compression));
    int low = detect_crw_low_bits();
    if (low == 0)
        white_level = 0x3FF;
    int64_t low_bit_bytes = int64_t{raw_height} * raw_width / 4;
    seek_file(coded_data_offset + low * low_bit_bytes);
    jpeg_stuffing = 1;
    crw_bit_stream stream(file->data(), file->size(), file->position());
    crw_block_code later_code;
    build_crw_block_code(later_code, tables.later_code.get());

    owned_buffer<uint8_t[]> low_bits;
    // The lift holds for a whole frame or not at all; as an addend it keeps the loop free of branches.
    const int lift = raw_width == lifted_width ? 2 : 0;
    size_t band_low_bytes = size_t{2} * raw_width;
    if (low) {
        // Zeroed: a short read leaves the previous band's bytes, and the first band has none.
        low_bits.reset(static_cast<uint8_t*>(guarded_calloc(band_low_bytes, 1)));
        fail_memory(low_bits.get(), "memory error");
    }

    uint16_t difference[crw_difference_room];
    uint16_t carry = 0;
    uint16_t base[2] = {512, 512};
    // count of the samples decoded so far, modulo raw_width: 0 at the start of a stored row.
    uint32_t column = 0;
    uint32_t high = 0;
    begin_data_units((raw_height + band_rows - 1u) / band_rows);
    for (int row = 0; row < raw_height; row += band_rows) {
        uint16_t* band = &raw_image[static_cast<size_t>(row) * raw_width];
        int rows = raw_height - row < band_rows ? raw_height - row : band_rows;
        int blocks = rows * raw_width / crw_block_samples;
        for (int block = 0; block < blocks; ++block) {
            // Cleared by a plain loop, which becomes a few vector stores instead of a string instruction.
            for (uint16_t& d : difference)
                d = 0;
            stream.read_block(tables.first_code.get(), later_code, difference);
            // Only the low 16 bits of a sample are kept, so the predictor runs modulo 2^16 throughout.
            difference[0] = static_cast<uint16_t>(difference[0] + carry);
            carry = difference[0];
            uint16_t* out = band + static_cast<size_t>(block) * crw_block_samples;
            if (column == 0)
                base[0] = base[1] = 512;
            if (column + crw_block_samples <= raw_width) {
                // No stored row starts after the block's first sample: the two predictors run free.
                uint16_t even = base[0], odd = base[1];
                for (int i = 0; i < crw_block_samples; i += 2) {
                    even = static_cast<uint16_t>(even + difference[i]);
                    odd = static_cast<uint16_t>(odd + difference[i + 1]);
                    out[i] = even;
                    out[i + 1] = odd;
                    high |= even | odd;
                }
                base[0] = even;
                base[1] = odd;
                column += crw_block_samples;
                if (column == raw_width)
                    column = 0;
            } else {
                for (int i = 0; i < crw_block_samples; ++i) {
                    if (column == 0)
                        base[0] = base[1] = 512;
                    if (++column == raw_width)
                        column = 0;
                    base[i & 1] = static_cast<uint16_t>(base[i & 1] + difference[i]);
                    out[i] = base[i & 1];
                    high |= base[i & 1];
                }
            }
        }
        if (low) {
            seek_file(low_bit_area_offset + int64_t{row} * raw_width / 4);
            if (read_bytes(low_bits.get(), 1, band_low_bytes) < band_low_bytes)
                signal_data_error();
            // Eight rows also for a short last band: its extra rows land in the spare rows.
            add_low_bits(band, low_bits.get(), raw_width, lift);
        }
        data_unit_done(stream.ran_past_end());
    }
    if (high >= 1024 || stream.overdrawn())
        signal_data_error();
}

} // namespace tolvex
