// Camera files with embedded previews, on the TIFF builder and the byte writer.
#include "tests/support/thumbnail_files.h"

#include <string>

#include "tests/support/tiff_builder.h"

namespace tolvex::test {

// Builds small camera files in memory that hold a preview next to a raw frame. The NEF is
// described as nested tiff_ifd objects, and tiff_file works out its offsets; the Rollei and Sinar
// files are written front to back and padded up to the fixed offsets their headers announce.
std::vector<uint8_t> nef_with_preview(const std::vector<uint8_t>& preview, uint16_t preview_width,
                                      uint16_t preview_height, uint16_t orientation_tag, bool raw_samples) {
    tiff_ifd raw;
    raw.add_image(64, 48, 12, 1, 34713).add_strip(std::vector<uint8_t>(64 * 48 * 2, 0x11));
    raw.add_cfa_pattern(2, 2, {0, 1, 1, 2});
    tiff_ifd first;
    first.add_ascii(271, "NIKON CORPORATION").add_ascii(272, "NIKON D70").add(274, tiff_short, {orientation_tag});
    if (raw_samples) {
        first.add_image(preview_width, preview_height, 16, 3, 1).add_strip(preview);
    } else {
        first.add_image(preview_width, preview_height, 8, 3, 6).add_block_offsets(513, {preview});
        first.add(514, tiff_long, {static_cast<int64_t>(preview.size())});
    }
    first.add_directories(330, {raw});
    return tiff_file(first, endian::big);
}

std::vector<uint8_t> rollei_with_preview(const std::vector<uint16_t>& words, int width, int height) {
    byte_writer w(endian::big);
    w.text("DSC-Image\nHDR=512\nX  =32\nY  =24\nTX =" + std::to_string(width) + "\nTY =" + std::to_string(height) +
           "\nEOHD\n");
    // The preview has to start at byte 512, as the HDR line says, so the text must not be longer
    // than that: the subtraction is unsigned.
    w.fill(512 - w.size());
    for (uint16_t word : words)
        w.u16(word);
    w.fill(32 * 24 * 2);
    return w.take();
}

std::vector<uint8_t> sinar_with_preview(const std::vector<uint8_t>& rgb, uint16_t width, uint16_t height) {
    byte_writer w(endian::little);
    w.text("PWAD").u32(3).u32(16).fill(4);
    // Each entry takes 16 bytes (data position, a zero word, an 8-byte name), so three of them
    // from offset 16 end at 64, where META begins.
    w.u32(64).u32(0).text("META").fill(4);
    w.u32(256).u32(0).text("THUMB").fill(3);
    w.u32(512).u32(0).text("RAW0").fill(4);
    w.fill(64 + 20 - w.size()).text("Sinar eMotion 75").fill(48).u16(32).u16(24).u32(0).u16(width).u16(height);
    // At most 256 bytes of rgb, 85 whole pixels, fit before RAW0 at 512.
    w.fill(256 - w.size()).raw(rgb);
    w.fill(512 - w.size()).fill(32 * 24 * 2);
    return w.take();
}

} // namespace tolvex::test
