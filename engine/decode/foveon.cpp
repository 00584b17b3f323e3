// The X3F decoders (the code-tree or fixed 30-bit coding of older files, the three Huffman-coded
// planes of newer ones) and access to the calibration block the Foveon processing reads.
#include <cstdlib>
#include <cstring>

#include "engine/core/bit_readers.h"
#include "engine/core/engine.h"
#include "engine/core/memory.h"

namespace tolvex {

// Builds the tree depth first from the root call with code 0, which alone loads the codes and
// resets the nodes. A code word holds its length in the top 5 bits and its bits right-aligned in
// the low 27, the same form as the file's entries, so one equality test finds a leaf.
void c_tolvex_core::build_foveon_tree(uint32_t count, uint32_t code) {
    if (code == 0) {
        count = count < 1024 ? count : 1024;
        for (uint32_t i = 0; i < count; ++i)
            foveon_codes[i] = read_u32();
        for (uint32_t i = count; i < 1024; ++i)
            foveon_codes[i] = 0;
        for (foveon_tree_node& node : foveon_tree)
            node = {};
        foveon_tree_next = 0;
    }
    // A table needing more nodes than the tree holds is damaged: building stops, and a node left
    // without children decodes as a leaf.
    if (foveon_tree_next >= 2048)
        return;
    foveon_tree_node& current = foveon_tree[foveon_tree_next++];
    if (code)
        for (uint32_t i = 0; i < 1024; ++i)
            if (foveon_codes[i] == code) {
                current.leaf = static_cast<int32_t>(i);
                return;
            }
    const uint32_t length = code >> 27;
    // At length 27 the code field is full, so a code that still matched no entry gets no children.
    if (length > 26)
        return;
    // One bit longer, with the new bit at the bottom: 0x08000001 (length 1, bit 1) leads to
    // 0x10000002 and 0x10000003.
    const uint32_t child = (length + 1) << 27 | (code & 0x3FFFFFF) << 1;
    for (uint32_t b = 0; b < 2; ++b) {
        if (foveon_tree_next >= 2048)
            return;
        current.branch[b] = &foveon_tree[foveon_tree_next];
        build_foveon_tree(0, child + b);
    }
}

void c_tolvex_core::decode_foveon_sd() {
    if (!image)
        return;
    int16_t diff[1024];
    read_u16_array(reinterpret_cast<uint16_t*>(diff), 1024);
    if (!decoder_flags)
        build_foveon_tree(1024, 0);
    const bool skips_words = !decoder_flags && std::atoi(model + 2) < 14;
    int bit = -1;
    uint32_t buffer = 0;
    begin_data_units(height);
    for (int row = 0; row < height; ++row, data_unit_done()) {
        int pred[3] = {0, 0, 0};
        // A bit of 0 here means the row before ended exactly on a word's last bit, or took no
        // bits; the start value of -1 keeps the first row from skipping.
        if (bit == 0 && skips_words)
            read_u32();
        // Forces a fresh word at the row's first tree bit, since the step down from 0 wraps to 31.
        bit = 0;
        working_pixel* out = image.get() + static_cast<size_t>(row) * width;
        for (int col = 0; col < width; ++col) {
            if (decoder_flags) {
                uint32_t w = read_u32();
                pred[2] += diff[w & 0x3FF];
                pred[1] += diff[w >> 10 & 0x3FF];
                pred[0] += diff[w >> 20 & 0x3FF];
            } else {
                for (int c = 0; c < 3; ++c) {
                    const foveon_tree_node* node = &foveon_tree[0];
                    while (node->branch[0]) {
                        bit = (bit - 1) & 31;
                        if (bit == 31)
                            for (int i = 0; i < 4; ++i)
                                buffer = (buffer << 8) + static_cast<uint32_t>(get_byte());
                        const foveon_tree_node* next = node->branch[buffer >> bit & 1];
                        // Only the second branch can be missing here, where the tree filled up
                        // between two siblings.
                        if (!next)
                            break;
                        node = next;
                    }
                    pred[c] += diff[node->leaf];
                    if (pred[c] < -65536 || pred[c] > 65535)
                        signal_data_error();
                }
            }
            for (int c = 0; c < 3; ++c)
                out[col][c] = static_cast<uint16_t>(pred[c]);
        }
    }
}

void c_tolvex_core::read_foveon_code_table(uint16_t table[257]) {
    std::memset(table, 0, 257 * sizeof(uint16_t));
    table[0] = 8;
    for (int i = 0; i < 13; ++i) {
        int length = static_cast<uint8_t>(get_byte());
        int code = static_cast<uint8_t>(get_byte());
        // A code longer than the peek fills nothing; runs past the table's end are cut there.
        if (length > 8)
            continue;
        // The code is left-aligned in the 8-bit peek, so each value starting with it gets the
        // entry: length 3 and code 0xA0 fill the 32 entries from table[161] to table[192].
        for (int j = 0; j < 256 >> length && code + j < 256; ++j)
            table[1 + code + j] = static_cast<uint16_t>(length << 8 | i);
    }
    read_u16();
}

void c_tolvex_core::decode_foveon_dp() {
    if (!image)
        return;
    uint16_t table[257];
    seek_file(8, io::seek_origin::current);
    read_foveon_code_table(table);
    uint32_t offset[4] = {48, 0, 0, 0};
    // Each plane starts on a multiple of 16 past the data offset: a first size of 100 puts the
    // second at (48 + 100 + 15) & ~15 = 160.
    for (int c = 0; c < 3; ++c)
        offset[c + 1] = (offset[c] + read_u32() + 15) & ~15u;
    begin_data_units(3u * height);
    for (int c = 0; c < 3; ++c) {
        seek_file(uint32_t(raw_data_offset + offset[c]));
        read_bits(-1);
        int seed[2][2] = {{512, 512}, {512, 512}};
        for (int row = 0; row < height; ++row, data_unit_done()) {
            working_pixel* out = image.get() + static_cast<size_t>(row) * width;
            int h[2] = {0, 0};
            for (int col = 0; col < width; ++col) {
                int diff = read_ljpeg_difference(table);
                // The first two columns continue from the same column two rows up, kept in seed by
                // row parity; the others from two columns to the left.
                if (col < 2)
                    h[col] = seed[row & 1][col] += diff;
                else
                    h[col & 1] += diff;
                out[col][c] = static_cast<uint16_t>(h[col & 1]);
            }
        }
    }
}

} // namespace tolvex
