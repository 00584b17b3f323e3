// Small whole camera files of the TIFF-based formats, as identification and the processor meet them:
// CR2, NEF, DNG, a JPEG whose EXIF names its camera, and the RAF and MRW containers that carry TIFF.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/byte_writer.h"

namespace tolvex::test {

// Canon EOS 40D names, a thumbnail directory, then the raw directory: its size and a 12-bit two-component
// lossless-JPEG stream of raw_width x raw_height samples.
std::vector<uint8_t> cr2_file(uint16_t raw_width = 64, uint16_t raw_height = 48, endian order = endian::little);
// NIKON D70 names, the raw frame in a SubIFD: compression 34713 with every sample in a 16-bit word,
// which selects the unpacked decoder.
std::vector<uint8_t> nef_file(uint16_t raw_width = 64, uint16_t raw_height = 48);
// A DNG whose raw SubIFD holds uncompressed 16-bit samples behind a 2 x 2 RGGB pattern.
std::vector<uint8_t> dng_file(uint16_t raw_width = 64, uint16_t raw_height = 48, const char* software = "Tolvex");
// A DNG of uncompressed 16-bit samples: a frame of one sample per photosite behind a 2 x 2 RGGB pattern, or,
// with three samples per pixel, a full-colour picture without a colour-filter array.
std::vector<uint8_t> uncompressed_dng_file(const std::vector<uint16_t>& samples, uint32_t width, uint32_t height,
                                           uint16_t samples_per_pixel);
// A JPEG picture: SOI, an APP1 EXIF segment naming the camera, nothing raw.
std::vector<uint8_t> exif_jpeg_file(const char* make, const char* model);
// A Fuji RAF: header, directory (1956 x 2624 stored, 1944 x 2592 visible, ordinary layout), the preview
// JPEG at 200 whose EXIF names a FinePix S5600, raw data at 1000.
std::vector<uint8_t> raf_file();
// A Minolta MRW: the PRD block (1968 x 2608) and the TTW block with the names of a DiMAGE A2.
std::vector<uint8_t> mrw_file();

} // namespace tolvex::test
