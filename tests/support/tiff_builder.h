// A TIFF and DNG writer for fixtures: directories of typed entries in either byte order, nested
// directories (SubIFDs, EXIF, GPS), maker notes with their own headers, strips and tiles, crafted entries.
#pragma once
//
// Usage:
//     tiff_ifd raw;
//     raw.add_image(64, 48, 16, 1, 1).add_cfa_pattern(2, 2, {0, 1, 1, 2}).add_strip(samples);
//     tiff_ifd exif;
//     exif.add_reals(33434, tiff_rational, {1.0 / 60}).add_maker_note(nikon_maker_note(note));
//     tiff_ifd ifd0;
//     ifd0.add_ascii(271, "NIKON CORPORATION").add_directories(330, {raw}).add_directories(34665, {exif});
//     std::vector<uint8_t> file = tiff_file(ifd0, endian::big);
//
// Layout: the 8-byte header, then the first directory at offset 8, each directory followed by its
// out-of-line values, its nested directories, maker notes and data blocks, in the order the entries were
// added, then the next directory of the chain. Entries are written in the order they were added, not
// sorted: the order of tags is part of what some fixtures show. Offsets in entries are relative to the
// directory's base (the TIFF header, or what a maker-note form defines). Any out-of-line value, data
// block, nested directory or chain link can instead be placed at a chosen position with `at`; placements
// may lie beyond the rest of the file (the gap is zero-filled) or overwrite earlier bytes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/byte_writer.h"

namespace tolvex::test {

// TIFF field types; 0 and values from 14 up are unknown to TIFF and are written as raw bytes.
enum tiff_type : uint16_t {
    tiff_byte = 1,
    tiff_ascii = 2,
    tiff_short = 3,
    tiff_long = 4,
    tiff_rational = 5,
    tiff_sbyte = 6,
    tiff_undefined = 7,
    tiff_sshort = 8,
    tiff_slong = 9,
    tiff_srational = 10,
    tiff_float = 11,
    tiff_double = 12,
    tiff_ifd_type = 13,
};

// Bytes per value of a type as TIFF defines it (1 for unknown types).
uint32_t tiff_type_size(uint16_t type);

struct maker_note;

// One image file directory under construction. Copyable; nested parts are copied with it.
class tiff_ifd {
  public:
    tiff_ifd();
    ~tiff_ifd();
    tiff_ifd(const tiff_ifd& other);
    tiff_ifd& operator=(const tiff_ifd& other);

    // Integer values of any integer type (byte, short, long, their signed forms, ifd); for rational
    // types each value v is v/1, for float and double types v itself.
    tiff_ifd& add(uint16_t tag, uint16_t type, const std::vector<int64_t>& values);
    // Real values: rational types store v as round(v x 10000) / 10000 (integers as v/1), float and
    // double store v; integer types truncate.
    tiff_ifd& add_reals(uint16_t tag, uint16_t type, const std::vector<double>& values);
    // Exact numerator/denominator pairs for rational and signed rational entries.
    tiff_ifd& add_rationals(uint16_t tag, uint16_t type, const std::vector<std::pair<int64_t, int64_t>>& values);
    // Text of type 2 with its terminator (count = length + 1); terminate = false leaves it off.
    tiff_ifd& add_ascii(uint16_t tag, std::string_view text, bool terminate = true);
    // The value bytes exactly as given, with any type code; count defaults to the number of bytes.
    tiff_ifd& add_bytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& bytes,
                        std::optional<uint32_t> count = std::nullopt);
    // A crafted entry: these tag, type, count and value-field words and nothing else, so that a count
    // in the billions or an offset past the end of the file stays exactly what it says.
    tiff_ifd& add_literal(uint16_t tag, uint16_t type, uint32_t count, uint32_t value_field);
    // Offsets to directories written after this one: SubIFDs (330), EXIF (34665), GPS (34853), ...
    // One directory is pointed to from the value field, several through an offset array.
    tiff_ifd& add_directories(uint16_t tag, const std::vector<tiff_ifd>& directories, uint16_t type = tiff_long);
    // An undefined-type entry (37500 by default) holding a maker note: header, then its directory.
    tiff_ifd& add_maker_note(const maker_note& note, uint16_t tag = 37500);
    // Offsets (type long) of data blocks written after the directory; the value field holds the single
    // offset, or points at the offset array when there are several blocks.
    tiff_ifd& add_block_offsets(uint16_t tag, const std::vector<std::vector<uint8_t>>& blocks);

    // Places the out-of-line part of the last entry added (its values, directories, note or blocks) at
    // a position relative to the TIFF header instead of after this directory.
    tiff_ifd& at(uint32_t position);

    // The next directory of the chain, optionally placed at a chosen position.
    tiff_ifd& next(const tiff_ifd& directory, std::optional<uint32_t> position = std::nullopt);
    // A literal next-directory offset (a cycle back to an earlier directory, a pointer past the end).
    tiff_ifd& next_offset(uint32_t offset);
    // Writes this entry count instead of the number of entries (a count above a reader's limit).
    tiff_ifd& declared_count(uint16_t count);

    // Conveniences for image directories.
    // ImageWidth, ImageLength, BitsPerSample (one per sample), Compression, PhotometricInterpretation,
    // SamplesPerPixel.
    tiff_ifd& add_image(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t compression,
                        uint16_t photometric = 32803);
    // StripOffsets (273) to one strip holding data, StripByteCounts (279).
    tiff_ifd& add_strip(const std::vector<uint8_t>& data);
    // TileWidth, TileLength, TileOffsets (324) to the tiles in order, TileByteCounts (325).
    tiff_ifd& add_tiles(uint32_t tile_width, uint32_t tile_length, const std::vector<std::vector<uint8_t>>& tiles);
    // CFARepeatPatternDim (33421) and CFAPattern (33422), colours 0 red, 1 green, 2 blue, ...
    tiff_ifd& add_cfa_pattern(uint16_t rows, uint16_t columns, const std::vector<uint8_t>& colours);
    // DNGVersion (50706), four bytes.
    tiff_ifd& add_dng_version(uint8_t a = 1, uint8_t b = 4, uint8_t c = 0, uint8_t d = 0);
    // A DNG matrix tag (ColorMatrix, CameraCalibration, ...) as signed rationals over 10000, row by row.
    tiff_ifd& add_dng_matrix(uint16_t tag, const std::vector<double>& values);

    struct entry;

  private:
    friend class tiff_writer;
    std::vector<entry> entries_;
    std::unique_ptr<tiff_ifd> next_;
    std::optional<uint32_t> next_position_;
    std::optional<uint32_t> next_offset_;
    std::optional<uint16_t> declared_count_;
};

// A maker note as it sits in the value of its entry: header bytes, optionally an embedded TIFF header,
// then the directory in its own byte order, its offsets relative to the base this form defines.
struct maker_note {
    std::vector<uint8_t> header;
    tiff_ifd directory;
    endian order = endian::little;
    // Offsets inside the note count from the note's start plus this many bytes; none = from the base
    // of the enclosing directory (the notes that store file-relative offsets).
    std::optional<uint32_t> base_in_note;
    // An order mark, 42 and the offset 8 at the base, the directory right after (a note that is a TIFF
    // file of its own).
    bool tiff_header = false;
};

// "Nikon\0", version 2.10, then a TIFF header of its own: offsets count from that header.
maker_note nikon_maker_note(const tiff_ifd& directory, endian order = endian::big);
// "OLYMPUS\0", the order mark and version 3: offsets count from the note's start.
maker_note olympus_maker_note(const tiff_ifd& directory, endian order = endian::little);
// Any other header form: the text (padding included), the directory right after it, offsets from the
// enclosing base or from the note start plus base_in_note.
maker_note headed_maker_note(std::string_view header, const tiff_ifd& directory, endian order,
                             std::optional<uint32_t> base_in_note = std::nullopt);

// Header options of a TIFF structure.
struct tiff_header {
    endian order = endian::little;
    // 42 for TIFF; some raw formats write their own number here.
    uint16_t magic = 42;
};

// A whole TIFF file: header, then first at offset 8.
std::vector<uint8_t> tiff_file(const tiff_ifd& first, tiff_header header = {});
std::vector<uint8_t> tiff_file(const tiff_ifd& first, endian order);
// Appends a TIFF structure to w; its offsets count from the header, which lands at w.size().
void append_tiff(byte_writer& w, const tiff_ifd& first, tiff_header header = {});
// One directory (no header) as if written at absolute position origin, offsets relative to base:
// the form of a directory that a container keeps by itself.
std::vector<uint8_t> tiff_directory_bytes(const tiff_ifd& directory, endian order, uint32_t origin, uint32_t base);

} // namespace tolvex::test
