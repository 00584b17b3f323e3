// The raw-file writers on the TIFF builder. Each file carries only what identification reads for its
// camera: names, the raw directory, and the maker-note or private tags that point at coding data.
#include "tests/support/maker_raw_files.h"

#include <algorithm>

#include "tests/support/byte_writer.h"
#include "tests/support/sony_encoder.h"
#include "tests/support/tiff_builder.h"

namespace tolvex::test {

// IFD0 holds just the names and two pointers: tag 330 leads to the raw directory, tag 34665 to the
// Exif directory whose maker note carries meta. The directories are built innermost first, because
// a parent takes its children when the pointer tag is added.
std::vector<uint8_t> nef_compressed_file(const std::vector<uint8_t>& meta, const std::vector<uint8_t>& stream,
                                         int raw_width, int raw_height, int bits) {
    tiff_ifd note;
    note.add_bytes(0x96, tiff_undefined, meta);
    tiff_ifd exif;
    exif.add_maker_note(nikon_maker_note(note));
    tiff_ifd raw;
    raw.add_image(raw_width, raw_height, static_cast<uint16_t>(bits), 1, 34713)
        .add_strip(stream)
        .add_cfa_pattern(2, 2, {0, 1, 1, 2});
    tiff_ifd first;
    first.add_ascii(271, "NIKON CORPORATION").add_ascii(272, "NIKON D200");
    first.add_directories(330, {raw}).add_directories(34665, {exif});
    return tiff_file(first, endian::big);
}

std::vector<uint8_t> pef_file(const std::vector<uint8_t>& maker_data, const std::vector<uint8_t>& stream, int raw_width,
                              int raw_height) {
    tiff_ifd note;
    note.add_bytes(0x220, tiff_undefined, maker_data);
    tiff_ifd exif;
    // The length is given because the header has a zero byte inside: taken as a plain C string it
    // would end after AOC and lose the MM.
    exif.add_maker_note(headed_maker_note(std::string_view("AOC\0MM", 6), note, endian::big));
    tiff_ifd first;
    first.add_image(raw_width, raw_height, 12, 1, 65535).add_strip(stream);
    first.add_ascii(271, "PENTAX Corporation").add_ascii(272, "PENTAX K10D").add_directories(34665, {exif});
    return tiff_file(first, endian::big);
}

std::vector<uint8_t> rw2_file(const std::vector<uint8_t>& blocks, int raw_width, int raw_height) {
    tiff_ifd first;
    first.add(2, tiff_short, {raw_width}).add(3, tiff_short, {raw_height});
    first.add_ascii(271, "Panasonic").add_ascii(272, "DMC-G1").add_block_offsets(280, {blocks});
    return tiff_file(first, {endian::little, 0x55});
}

std::vector<uint8_t> orf_file(const std::vector<uint8_t>& stream, int raw_width, int raw_height) {
    tiff_ifd equipment; // the directory tag 0x2010 points at; only its type counts here
    equipment.add(0x100, tiff_long, {0});
    tiff_ifd note;
    note.add_directories(0x2010, {equipment});
    tiff_ifd exif;
    exif.add_maker_note(olympus_maker_note(note));
    exif.add_bytes(41730, tiff_undefined, {2, 0, 2, 0, 0, 1, 1, 2}); // CFAPattern: 2 x 2, red first
    tiff_ifd first;
    first.add_image(raw_width, raw_height, 12, 1, 1).add_strip(stream);
    first.add_ascii(271, "OLYMPUS IMAGING CORP.").add_ascii(272, "E-3").add_directories(34665, {exif});
    // Little-endian 0x4F52 is stored as the bytes 52 4F, the letters RO, so the file opens with
    // IIRO.
    return tiff_file(first, {endian::little, 0x4F52});
}

std::vector<uint8_t> arw_file(const std::vector<uint8_t>& stream, int raw_width, int raw_height) {
    tiff_ifd first;
    // arw2_file uses the same compression number, so the strip length has to tell the two codings
    // apart: stream must stay shorter than raw_width x raw_height bytes.
    first.add_image(raw_width, raw_height, 12, 1, 32767).add_strip(stream);
    first.add_ascii(271, "SONY").add_ascii(272, "DSLR-A200");
    return tiff_file(first);
}

std::vector<uint8_t> arw2_file(const std::vector<uint8_t>& rows, int raw_width, int raw_height, const uint16_t knots[4],
                               uint32_t key) {
    // The private area: a directory with the curve, stored past the rest of the file and encrypted.
    const uint32_t area_offset = static_cast<uint32_t>(rows.size()) + 4096;
    tiff_ifd area;
    area.add(0x7010, tiff_short, {knots[0], knots[1], knots[2], knots[3]});
    // Four 16-bit knots take 8 bytes, more than the 4 a directory entry can hold, so the entry
    // points to them. TIFF offsets count from the start of the file, hence area_offset.
    std::vector<uint8_t> plain = tiff_directory_bytes(area, endian::little, area_offset, 0);
    // The cipher works on 32-bit words, so the length is rounded up to a multiple of 4: 26 bytes
    // would become 28. Tag 0x7201 gets this padded length.
    plain.resize((plain.size() + 3) / 4 * 4);
    std::vector<uint32_t> words(plain.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t{plain[4 * i]} << 24 | plain[4 * i + 1] << 16 | plain[4 * i + 2] << 8 | plain[4 * i + 3];
    sony_keystream stream;
    stream.apply(words, true, key);

    tiff_ifd private_directory;
    private_directory.add(0x7200, tiff_long, {area_offset})
        .add(0x7201, tiff_long, {static_cast<int64_t>(plain.size())})
        .add(0x7221, tiff_long, {key});
    tiff_ifd first;
    first.add_image(raw_width, raw_height, 12, 1, 32767).add_strip(rows);
    first.add_ascii(271, "SONY").add_ascii(272, "DSLR-A700").add_directories(50740, {private_directory});
    byte_writer file;
    append_tiff(file, first);
    // Tag 0x7200 needed the offset before the size of the directories was known, so 4096 bytes
    // were set aside for them. With 10000 bytes of rows the area starts at 14096, and a file of
    // 10300 bytes gets 3796 bytes of fill. A file past the offset must stop here, as the unsigned
    // subtraction below would wrap.
    if (file.size() > area_offset)
        throw std::runtime_error("arw2_file: the private area would overlap the directories");
    file.fill(area_offset - file.size());
    for (uint32_t w : words)
        file.u8(static_cast<uint8_t>(w >> 24))
            .u8(static_cast<uint8_t>(w >> 16))
            .u8(static_cast<uint8_t>(w >> 8))
            .u8(static_cast<uint8_t>(w));
    return file.take();
}

std::vector<uint8_t> srf_camera_file(const std::vector<uint16_t>& samples, int raw_width, int raw_height,
                                     uint32_t first_key, uint32_t sample_key) {
    std::vector<uint8_t> file = srf_file(samples, raw_width, raw_height, 862144, first_key, sample_key);
    tiff_ifd first;
    first.add_image(raw_width, raw_height, 16, 1, 1);
    // The samples already lie in the buffer from srf_file, so the strip's offset and length are
    // entered as plain numbers and no strip is added. Each sample takes 2 bytes.
    first.add_literal(273, tiff_long, 1, 862144).add_literal(279, tiff_long, 1, 2u * raw_width * raw_height);
    first.add_ascii(271, "SONY").add_ascii(272, "DSC-F828");
    std::vector<uint8_t> names = tiff_file(first, endian::big);
    // Overwrites the start of the buffer and leaves its size alone. The directory has to end
    // before the first key or row data, or it would destroy them.
    std::copy(names.begin(), names.end(), file.begin());
    return file;
}

} // namespace tolvex::test
