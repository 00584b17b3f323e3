// X3F, Phase One and Cine writers. Offsets are computed as the bytes are laid down, so a test
// can change one section without recounting the others.
#include "tests/support/container_builders.h"

#include <array>

#include "tests/support/byte_writer.h"
#include "tests/support/tiff_builder.h"

namespace tolvex::test {

// The header's 4 + 32 + 4 + 24 bytes put the first section at 64. Each section's place is noted as
// it is written, because the directory can only follow them.
std::vector<uint8_t> x3f_file(const std::vector<x3f_section>& sections, uint32_t rotation) {
    byte_writer w(endian::little);
    w.text("FOVb").fill(32).u32(rotation).fill(24);
    std::vector<std::array<uint32_t, 3>> directory;
    for (const x3f_section& s : sections) {
        uint32_t offset = static_cast<uint32_t>(w.size());
        // The type's low byte, shifted to the top and combined with the blank 0x20, becomes the
        // mark's fourth letter in lower case: 'I' (0x49) gives 0x69, so an image section starts
        // with "SECi".
        w.u32(s.type << 24 | 0x20434553).raw(s.body);
        // The length includes the 4-byte mark, not just the body.
        directory.push_back({offset, static_cast<uint32_t>(w.size()) - offset, s.type});
    }
    uint32_t dir = static_cast<uint32_t>(w.size());
    w.u32(0x64434553).u32(0).u32(static_cast<uint32_t>(directory.size()));
    for (auto& d : directory)
        w.u32(d[0]).u32(d[1]).u32(d[2]);
    w.u32(dir);
    return w.take();
}

std::vector<uint8_t> x3f_image_body(uint32_t format, uint32_t wide, uint32_t high, const std::vector<uint8_t>& data) {
    byte_writer w(endian::little);
    // These fields take 24 bytes; with the section's mark in front, data begins at 28.
    w.fill(8).u32(format).u32(wide).u32(high).fill(4).raw(data);
    return w.take();
}

// The text goes to a second writer because the offset table, which must precede it, is known only
// once all strings are laid out.
std::vector<uint8_t> x3f_property_body(const std::vector<std::pair<std::string, std::string>>& pairs) {
    byte_writer w(endian::little);
    w.fill(4).u32(static_cast<uint32_t>(pairs.size())).fill(12);
    byte_writer strings(endian::little);
    std::vector<uint32_t> offsets;
    for (auto& [name, value] : pairs)
        for (const std::string* text : {&name, &value}) {
            // Offsets count 16-bit characters, not bytes: the pair ("A", "BC") gives 0 and 2,
            // since "A" and its terminator take two characters.
            offsets.push_back(static_cast<uint32_t>(strings.size() / 2));
            for (char c : *text)
                strings.u16(static_cast<uint8_t>(c));
            strings.u16(0);
        }
    for (uint32_t o : offsets)
        w.u32(o);
    w.raw(strings.bytes());
    return w.take();
}

std::vector<uint8_t> phase_one_header(uint32_t base, const std::vector<std::pair<uint32_t, uint32_t>>& entries,
                                      const std::vector<uint8_t>& tail) {
    byte_writer w(endian::little);
    w.fill(base);
    // The third field, 16, is the distance from base to the entry count. Each entry takes 16
    // bytes, so with two entries tail starts at base + 56.
    w.text("IIII").u32(0x52617700).u32(16).u32(0);
    w.u32(static_cast<uint32_t>(entries.size())).u32(0);
    for (auto [tag, data] : entries)
        w.u32(tag).u32(1).u32(4).u32(data);
    w.raw(tail);
    return w.take();
}

// Fields sit at fixed places, and each fill spans the gap from the bytes written so far. The
// subtraction is unsigned, so a field added before a fill must not push the size past that fill's
// target.
std::vector<uint8_t> cine_file(uint32_t sensor, uint32_t rotation, uint16_t bits) {
    byte_writer w(endian::little);
    w.text("CI").u16(0).u16(2).fill(14).u32(4);
    uint32_t header = 100, setup = 200, images = 1800;
    w.u32(header).u32(setup).u32(images).u32(11111).u32(22222);
    w.fill(header + 4 - w.size()).u32(1280).u32(800).u16(0).u16(bits);
    w.fill(setup + 792 - w.size()).u32(650).fill(12).u32(0x5000000 | sensor).fill(72).u32(rotation);
    w.f32(1.5f).f32(2.5f).u32(12).fill(668).u32(2000000);
    // Each image offset takes 64 bits, written as a low word and a zero high word.
    w.fill(images - w.size()).u32(5000).u32(0).u32(9000).u32(0).u32(13000).u32(0);
    return w.take();
}

std::vector<uint8_t> fuji_raf_file(const std::string& make, const std::string& model,
                                   const std::vector<fuji_record>& records, size_t raw_bytes, bool second_directory) {
    tiff_ifd names;
    names.add_ascii(271, make).add_ascii(272, model);
    byte_writer exif(endian::big);
    exif.text("Exif").u16(0);
    append_tiff(exif, names, tiff_header{endian::big});
    byte_writer jpeg(endian::big);
    // The APP1 length counts its own two bytes but not the marker, hence the + 2; it has 16 bits,
    // so the EXIF part must stay below 65534 bytes.
    jpeg.u16(0xFFD8).u16(0xFFE1).u16(static_cast<uint16_t>(exif.size() + 2)).raw(exif.bytes()).u16(0xFFD9);

    byte_writer w(endian::big);
    w.text("FUJIFILMCCD-RAW 0201FF383501").fill(56);
    const uint32_t preview = 148;
    const uint32_t directory = preview + static_cast<uint32_t>(jpeg.size());
    w.u32(preview).u32(static_cast<uint32_t>(jpeg.size())).u32(directory);
    // The size here is 96, so the raw data offset belongs at 100. Zeros hold the place until the
    // directory's length is known and the patch below fills it in.
    size_t raw_offset_at = w.size() + 4; // 100
    w.fill(120 - w.size());
    w.u32(second_directory ? directory : 0);
    w.fill(preview - w.size()).raw(jpeg.bytes());
    w.u32(static_cast<uint32_t>(records.size()));
    for (const fuji_record& r : records) {
        // The stored length is in bytes, two for each word.
        w.u16(r.tag).u16(static_cast<uint16_t>(2 * r.words.size()));
        for (uint16_t v : r.words)
            w.u16(v);
    }
    w.patch_u32(raw_offset_at, static_cast<uint32_t>(w.size()));
    w.fill(raw_bytes);
    return w.take();
}

} // namespace tolvex::test
