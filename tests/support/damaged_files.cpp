// Damaged camera files on the TIFF builder: the layouts are computed, never guessed, so that every offset a
// test cuts at lands in the part it names.
#include "tests/support/damaged_files.h"

#include <algorithm>

#include "tests/support/jpeg_encoder.h"
#include "tests/support/tiff_builder.h"

namespace tolvex::test {

namespace {

// Makes DNG files with known part boundaries, shortened copies of files, and a header without
// samples. A DNG starts from ramp samples and an encoded preview, which dng_bytes joins into one
// file. It is built twice, since the preview's final offset is known only from the size of the
// first result.
std::vector<uint8_t> ramp_samples(uint16_t width, uint16_t height) {
    byte_writer w(endian::little);
    // Neighbours differ by the 300 step of a checkerboard: (0,0) is 1024, (0,1) is 1331, (1,1) is
    // 1043.
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c)
            w.u16(static_cast<uint16_t>(1024 + 12 * r + 7 * c + 300 * ((r ^ c) & 1)));
    return w.take();
}

// An empty preview_at leaves the preview where the builder puts it. Tag 254 tells the full-size
// raw frame (0) from the reduced preview (1).
std::vector<uint8_t> dng_bytes(const std::vector<uint8_t>& samples, uint16_t width, uint16_t height,
                               const std::vector<uint8_t>& preview, uint16_t preview_width, uint16_t preview_height,
                               std::optional<uint32_t> preview_at) {
    tiff_ifd raw;
    raw.add(254, tiff_long, {0});
    raw.add_image(width, height, 16, 1, 1).add_strip(samples).add_cfa_pattern(2, 2, {0, 1, 1, 2});
    tiff_ifd first;
    first.add(254, tiff_long, {1});
    first.add_image(preview_width, preview_height, 8, 3, 6, 6).add_block_offsets(513, {preview});
    if (preview_at)
        first.at(*preview_at);
    first.add(514, tiff_long, {static_cast<int64_t>(preview.size())});
    first.add_dng_version().add_ascii(271, "Tolvex").add_ascii(272, "Damage Test");
    first.add_directories(330, {raw});
    return tiff_file(first);
}

} // namespace

laid_out_dng dng_with_preview_last(uint16_t width, uint16_t height, uint16_t preview_width, uint16_t preview_height) {
    const std::vector<uint8_t> samples = ramp_samples(width, height);
    const std::vector<uint8_t> preview = encode_jpeg(distinct_pixels(preview_width, preview_height, 3), preview_width,
                                                     preview_height, jpeg_layout::colour);
    // Laid out once in the builder's order, to learn where everything else ends; then the preview goes there.
    const std::vector<uint8_t> in_order = dng_bytes(samples, width, height, preview, preview_width, preview_height, {});
    laid_out_dng out;
    // The first size includes the preview itself, so it lies beyond the end of every other part in
    // that layout.
    out.preview_start = in_order.size();
    out.bytes = dng_bytes(samples, width, height, preview, preview_width, preview_height,
                          static_cast<uint32_t>(out.preview_start));
    // Finds the strip by its content, so the samples must not occur earlier in the file; a frame
    // without samples gives 0 for both start and end.
    out.data_start = static_cast<size_t>(
        std::search(out.bytes.begin(), out.bytes.end(), samples.begin(), samples.end()) - out.bytes.begin());
    out.data_end = out.data_start + samples.size();
    return out;
}

// An n past the end returns the whole file.
std::vector<uint8_t> cut_at(const std::vector<uint8_t>& bytes, size_t n) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(std::min(n, bytes.size())));
}

// Width lands at byte 20, height at 24 and "ALEXA" at 668; the size claimed has no effect on the
// bytes written.
std::vector<uint8_t> arri_header_file(uint32_t width, uint32_t height) {
    byte_writer w(endian::little);
    w.text("ARRI").fill(16).u32(width).u32(height);
    w.fill(668 - w.size()).text("ALEXA").fill(4096 + 64 - w.size() - 5);
    return w.take();
}

} // namespace tolvex::test
