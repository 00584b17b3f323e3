// Small whole raw files of the formats whose compressed codings the Nikon, Pentax, Panasonic, Olympus
// and Sony decoders read: the containers, names and tags identification needs, around coded samples.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

// NIKON D200: the raw frame in a SubIFD (compression 34713), the maker data in tag 0x96 of a Nikon
// maker note. meta is the maker-data block, stream the coded samples.
std::vector<uint8_t> nef_compressed_file(const std::vector<uint8_t>& meta, const std::vector<uint8_t>& stream,
                                         int raw_width, int raw_height, int bits);
// PENTAX K10D, big-endian: the raw frame in IFD0 (compression 65535), the code table in tag 0x220 of
// an "AOC" maker note.
std::vector<uint8_t> pef_file(const std::vector<uint8_t>& maker_data, const std::vector<uint8_t>& stream, int raw_width,
                              int raw_height);
// Panasonic DMC-G1 RW2 ("IIU"): sensor size in tags 2 and 3, the blocks behind tag 280.
std::vector<uint8_t> rw2_file(const std::vector<uint8_t>& blocks, int raw_width, int raw_height);
// OLYMPUS E-3 ORF ("IIRO"): the frame in IFD0, an Olympus maker note whose tag 0x2010 is a pointer.
std::vector<uint8_t> orf_file(const std::vector<uint8_t>& stream, int raw_width, int raw_height);
// SONY DSLR-A200: compression 32767 with fewer bytes than raw samples, the ARW chain.
std::vector<uint8_t> arw_file(const std::vector<uint8_t>& stream, int raw_width, int raw_height);
// SONY DSLR-A700: compression 32767 with one byte per sample, the ARW2 blocks; the tone curve's four
// knots sit in the encrypted private area (DNGPrivateData, then tags 0x7200, 0x7201, 0x7221).
std::vector<uint8_t> arw2_file(const std::vector<uint8_t>& rows, int raw_width, int raw_height, const uint16_t knots[4],
                               uint32_t key);
// SONY DSC-F828 SRF: the names and frame size in IFD0, the keys and encrypted rows where that camera
// keeps them (rows at 862144).
std::vector<uint8_t> srf_camera_file(const std::vector<uint16_t>& samples, int raw_width, int raw_height,
                                     uint32_t first_key, uint32_t sample_key);

} // namespace tolvex::test
