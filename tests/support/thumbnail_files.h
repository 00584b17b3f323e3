// Small camera files that carry an embedded preview, for tests and fuzz seeds of thumbnail extraction and
// delivery: a NEF with a JPEG (or raw-sample) preview directory, a Rollei and a Sinar IA file.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::test {

// A NIKON D70 file whose first directory is the preview: a JPEG stream of preview_width x preview_height with
// the orientation tag, or with raw_samples 16-bit samples stored uncompressed; the raw frame in a SubIFD.
std::vector<uint8_t> nef_with_preview(const std::vector<uint8_t>& preview, uint16_t preview_width,
                                      uint16_t preview_height, uint16_t orientation_tag, bool raw_samples = false);
// A Rollei file: its text header, the 5-6-5 preview words of width x height at 512, then the raw frame. The
// header's first bytes are no TIFF order mark, so its words are big-endian.
std::vector<uint8_t> rollei_with_preview(const std::vector<uint16_t>& words, int width, int height);
// A Sinar IA file with META, THUMB (width x height red-green-blue bytes) and RAW0 entries.
std::vector<uint8_t> sinar_with_preview(const std::vector<uint8_t>& rgb, uint16_t width, uint16_t height);

} // namespace tolvex::test
