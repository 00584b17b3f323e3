// Writers of minimal TIFF-based camera files on the TIFF builder and the lossless-JPEG encoder: each
// holds the tags identification reads for its format, with real (small) sample data.
#include "tests/support/camera_files.h"

#include "tests/support/ljpeg_encoder.h"
#include "tests/support/tiff_builder.h"

namespace tolvex::test {

// Builds small camera files in memory and returns their bytes. The TIFF-based writers fill the raw
// directory first, link it to the names directory through next or tag 330, and hand that first
// directory to tiff_file. The JPEG wraps such a TIFF in an APP1 segment, the RAF embeds that JPEG,
// and the MRW carries a TIFF as one of its blocks.
std::vector<uint8_t> cr2_file(uint16_t raw_width, uint16_t raw_height, endian order) {
    ljpeg_settings settings;
    settings.precision = 12;
    settings.components = 2;
    std::vector<uint16_t> samples(size_t{raw_width} * raw_height);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint16_t>(256 + (i * 7) % 1024);
    // Each encoded column carries two components, so a row of 64 samples becomes 32 columns;
    // raw_width must be even for the columns to cover the row.
    std::vector<uint8_t> stream = encode_lossless_jpeg(samples, raw_width / 2, raw_height, settings);

    tiff_ifd raw;
    raw.add_image(raw_width, raw_height, 12, 1, 6).add_strip(stream);
    tiff_ifd thumbnail;
    thumbnail.add(256, tiff_short, {16}).add(257, tiff_short, {12}).add(259, tiff_short, {6});
    thumbnail.next(raw);
    tiff_ifd first;
    first.add_ascii(271, "Canon").add_ascii(272, "Canon EOS 40D").add(274, tiff_short, {1});
    first.next(thumbnail);
    return tiff_file(first, order);
}

std::vector<uint8_t> nef_file(uint16_t raw_width, uint16_t raw_height) {
    std::vector<uint8_t> data(size_t{raw_width} * raw_height * 2, 0x11);
    tiff_ifd raw;
    raw.add_image(raw_width, raw_height, 12, 1, 34713).add_strip(data).add_cfa_pattern(2, 2, {0, 1, 1, 2});
    tiff_ifd first;
    first.add_ascii(271, "NIKON CORPORATION").add_ascii(272, "NIKON D70").add_directories(330, {raw});
    return tiff_file(first, endian::big);
}

std::vector<uint8_t> dng_file(uint16_t raw_width, uint16_t raw_height, const char* software) {
    std::vector<uint8_t> data(size_t{raw_width} * raw_height * 2, 0x22);
    tiff_ifd raw;
    raw.add_image(raw_width, raw_height, 16, 1, 1).add_strip(data).add_cfa_pattern(2, 2, {0, 1, 1, 2});
    tiff_ifd first;
    first.add_dng_version().add_ascii(271, "Tolvex").add_ascii(272, "Test Camera").add_ascii(305, software);
    first.add_directories(330, {raw});
    return tiff_file(first);
}

// The strip takes its length from samples alone, so the caller must supply width x height x
// samples_per_pixel values.
std::vector<uint8_t> uncompressed_dng_file(const std::vector<uint16_t>& samples, uint32_t width, uint32_t height,
                                           uint16_t samples_per_pixel) {
    byte_writer data(endian::little);
    for (uint16_t s : samples)
        data.u16(s);
    tiff_ifd raw;
    raw.add(254, tiff_long, {0});
    raw.add_image(width, height, 16, samples_per_pixel, 1, samples_per_pixel == 1 ? 32803 : 34892);
    if (samples_per_pixel == 1)
        raw.add_cfa_pattern(2, 2, {0, 1, 1, 2});
    raw.add_strip(data.take());
    tiff_ifd first;
    first.add_dng_version().add_ascii(271, "Tolvex").add_ascii(272, "Dump Test");
    first.add_directories(330, {raw});
    return tiff_file(first);
}

std::vector<uint8_t> exif_jpeg_file(const char* make, const char* model) {
    tiff_ifd first;
    first.add_ascii(271, make).add_ascii(272, model);
    std::vector<uint8_t> exif = tiff_file(first, endian::big);
    byte_writer w(endian::big);
    // The segment length counts itself (2), "Exif" (4) and two zero bytes, but not the marker: a
    // 100-byte TIFF gives 108. Its 16 bits would wrap for a TIFF above 65527 bytes.
    w.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE1).u16(static_cast<uint16_t>(exif.size() + 8)).text("Exif").u16(0);
    w.raw(exif).u8(0xFF).u8(0xD9);
    return w.take();
}

std::vector<uint8_t> raf_file() {
    byte_writer w(endian::big);
    w.text("FUJIFILM").fill(76).u32(200).u32(0).u32(160).fill(4).u32(1000);
    w.fill(160 - w.size()).u32(3);
    w.u16(0x100).u16(4).u16(1956).u16(2624);
    w.u16(0x121).u16(4).u16(1944).u16(2592);
    w.u16(0x130).u16(2).u8(0).u8(0x08);
    // The directory ends at byte 186; records added to it must not pass 200, or the subtraction
    // wraps and the preview misses its offset.
    w.fill(200 - w.size()).raw(exif_jpeg_file("FUJIFILM", "FinePix S5600"));
    // Leaves 64 bytes of raw data from 1000 on, provided the preview ends before that.
    w.fill(1000 + 64 - w.size());
    return w.take();
}

std::vector<uint8_t> mrw_file() {
    tiff_ifd names;
    names.add_ascii(271, "Konica Minolta Camera, Inc.").add_ascii(272, "DiMAGE A2");
    byte_writer tiff(endian::big);
    append_tiff(tiff, names, {endian::big});
    byte_writer w(endian::big);
    // PRD header and body, TTW header and its TIFF, without the MRM header's own 8 bytes: a
    // 100-byte TIFF gives 140, so the sample data start at 148.
    const uint32_t blocks = 8 + 24 + 8 + static_cast<uint32_t>(tiff.size());
    w.u8(0).text("MRM").u32(blocks);
    w.u8(0).text("PRD").u32(24).fill(8).u16(1968).u16(2608).fill(12);
    w.u8(0).text("TTW").u32(static_cast<uint32_t>(tiff.size())).raw(tiff.bytes());
    w.fill(256);
    return w.take();
}

} // namespace tolvex::test
