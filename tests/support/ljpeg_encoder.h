// A lossless-JPEG encoder (frame type SOF3) written from the JPEG standard's lossless process, and the
// two camera layouts built on it: Canon's vertical slices and Canon's reduced-resolution luma blocks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace tolvex::test {

// A Huffman table as a DHT segment carries it: counts[i] codes of length i + 1, then the symbols in
// code order.
struct huffman_table_spec {
    std::array<uint8_t, 16> counts{};
    std::vector<uint8_t> symbols;
};

// The optimal table for the frequencies of the difference categories 0 ... 16 (the standard's
// procedure: no code longer than 16 bits, no code of all one bits).
huffman_table_spec optimal_table(const std::array<uint64_t, 17>& frequencies);

struct ljpeg_settings {
    int precision = 14;       // P, 2 ... 16: bits of every input sample
    int components = 1;       // Nf, 1 ... 4: samples of every column position, interleaved
    int predictor = 1;        // selection value 1 ... 7
    int point_transform = 0;  // Pt: samples are coded shifted right by this many bits
    int restart_interval = 0; // column positions per restart interval, a multiple of the line width; 0 = none
    // Table id (0 ... 3) of each component; components beyond the list use table 0.
    std::vector<int> table_of;
    // Tables by id. An id some component uses but not listed here gets the optimal table for the
    // samples of the components that use it.
    std::map<int, huffman_table_spec> tables;
    // Sampling factors of component 0. Above 1 x 1 every column position carries a block of h0 * v0
    // luma samples, as Canon's reduced-resolution frames do: each luma sample is predicted from the one
    // coded before it (for 2 x 1 that is the standard's rule as well), and the predictor must be 1.
    int h0 = 1, v0 = 1;
    // Header variations seen in camera files and in damaged ones.
    int frame_marker = 0xC3;
    bool spare_byte_after_frame = false;      // one unused byte after the frame header
    bool extra_bits_after_category16 = false; // 16 unused bits after category 16, as early DNG writers did
    std::vector<std::pair<uint8_t, huffman_table_spec>> extra_dht_entries; // appended with their id byte
};

// Encodes line_count lines of line_width column positions. samples holds, per column position, the
// h0 * v0 samples of component 0 and then one sample of each further component.
std::vector<uint8_t> encode_lossless_jpeg(const std::vector<uint16_t>& samples, int line_width, int line_count,
                                          const ljpeg_settings& settings);

// The Canon slice layout: a frame of raw_width x raw_height samples in stream order. The stream holds
// slices[0] vertical strips of slices[1] columns, then one strip of slices[2] columns, each strip's rows
// top to bottom; slices[0] = 0 means the frame is one strip.
std::vector<uint16_t> canon_slice_order(const std::vector<uint16_t>& frame, int raw_width, int raw_height,
                                        const uint16_t slices[3]);

// A Canon reduced-resolution picture: full-resolution luma and one Cb and Cr sample per block of
// 2 x 1 (subsampling 1) or 2 x 2 (subsampling 3) pixels. Chroma is stored with the camera's 0x4000 offset.
struct canon_sraw_planes {
    int width = 0, height = 0, subsampling = 1;
    std::vector<uint16_t> luma;   // height x width
    std::vector<uint16_t> cb, cr; // block rows x (width + 1) / 2
    int block_rows() const { return subsampling == 3 ? (height + 1) / 2 : height; }
};

// The blocks in the order the camera writes them (column slices of the frame, each slice's block rows
// top to bottom), luma first, then Cb and Cr; columns outside the picture read as 0. The layout follows
// slices as the camera's firmware lays out raw columns over raw_width.
std::vector<uint16_t> canon_sraw_order(const canon_sraw_planes& planes, int raw_width, const uint16_t slices[3]);

} // namespace tolvex::test
