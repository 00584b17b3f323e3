// The X3F directory: image sections (the largest becomes the raw frame, a JPEG one the thumbnail),
// the calibration block and the property list with names, date and exposure.
#include <cstdlib>
#include <cstring>

#include "engine/core/engine.h"

namespace tolvex {

namespace {

// Reads a file whose directory is found from its end, and fills the frame, thumbnail, calibration
// and property fields from the sections it lists. Each directory entry gives an offset, a length
// and a type; the reader jumps to the section, checks its mark against the type, takes what it
// needs and returns to the saved directory position. Properties are pairs of string offsets, which
// read_foveon_string turns into narrow text.
constexpr uint32_t section_mark(uint32_t type) {
    // The mark is "SEC" plus the first letter of the type in lower case, since OR with 0x20 sets
    // the lower-case bit: "IMAG" begins with 0x49, which becomes 0x69, giving "SECi".
    return type << 24 | 0x20434553;
}

} // namespace

void c_tolvex_core::read_foveon_string(uint32_t offset, char* destination, int capacity) {
    // The terminator needs one place, so a capacity of 1 yields an empty string and 0 writes
    // nothing.
    if (capacity < 2) {
        if (capacity == 1)
            destination[0] = 0;
        return;
    }
    seek_file(offset);
    int n = 0;
    while (n < capacity - 1) {
        uint16_t c = read_u16();
        if (c == 0)
            break;
        // Characters are 16 bits wide in the file and only the low byte is kept; a 64-byte buffer
        // takes at most 63 of them. The file position is left behind the text, so callers must
        // save their own.
        destination[n++] = static_cast<char>(c & 0xFF);
    }
    destination[n] = 0;
}

void c_tolvex_core::read_foveon() {
    byte_order = 0x4949;
    seek_file(36);
    orientation = static_cast<int32_t>(read_u32());
    // The last four bytes of the file hold the offset of the directory.
    seek_file(-4, io::seek_origin::end);
    seek_file(read_u32());
    if (read_u32() != 0x64434553) // "SECd"
        return;
    read_u32();
    uint32_t entries = read_u32();
    int images = 0;
    // An entry read past the end of the file finds no section mark, so the walk ends with the file.
    while (entries--) {
        uint32_t o = read_u32();
        uint32_t len = read_u32();
        uint32_t type = read_u32();
        int64_t next = tell_file();
        seek_file(o);
        if (read_u32() != section_mark(type))
            return;
        switch (type) {
        case 0x47414D49: // "IMAG"
        case 0x32414D49: // "IMA2"
        {
            seek_file(8, io::seek_origin::current);
            uint32_t format = read_u32();
            uint32_t wide = read_u32();
            uint32_t high = read_u32();
            // Both sides must exceed the frame kept so far. An unknown format still takes over the
            // frame but clears the decoder, so that the decoder of a smaller image is not applied
            // to it.
            if (wide > raw_width && high > raw_height) {
                if (format == 5) {
                    raw_decoder = decoder_id::decode_foveon_sd;
                    decoder_flags = 1;
                } else if (format == 6) {
                    raw_decoder = decoder_id::decode_foveon_sd;
                } else if (format == 30) {
                    raw_decoder = decoder_id::decode_foveon_dp;
                } else {
                    raw_decoder = decoder_id::none;
                }
                raw_width = static_cast<uint16_t>(wide);
                raw_height = static_cast<uint16_t>(high);
                // The mark, the fields and the word after the height take 28 bytes, and the pixel
                // data follows them.
                raw_data_offset = o + 28;
            }
            seek_file(uint32_t(o + 28));
            // FF D8 opens a JPEG stream; among several such sections the longest is kept.
            if (get_byte() == 0xFF && get_byte() == 0xD8 && len - 28 > thumbnail_length) {
                thumbnail_offset = o + 28;
                thumbnail_length = len - 28;
                thumbnail_extractor = extractor_id::extract_jpeg_thumbnail;
            }
            // Without a JPEG so far, the second image section serves as the thumbnail. Its offset
            // is 24, which includes the word just before the data.
            if (++images == 2 && thumbnail_length == 0) {
                thumbnail_offset = o + 24;
                thumbnail_width = static_cast<uint16_t>(wide);
                thumbnail_height = static_cast<uint16_t>(high);
            }
            break;
        }
        case 0x464D4143: // "CAMF"
            meta_offset = o + 8;
            meta_length = len - 28;
            break;
        case 0x504F5250: // "PROP"
        {
            read_u32();
            uint32_t stored = read_u32();
            uint32_t pairs = stored < 256 ? stored : 256;
            seek_file(12, io::seek_origin::current);
            // The pair table starts 24 bytes into the section and uses 8 bytes a pair, so 10 pairs
            // put the strings at o + 104. The stored count is used here, not the capped one,
            // because the strings follow the whole table.
            uint32_t strings = o + 24 + 8 * stored;
            for (uint32_t i = 0; i < pairs; ++i) {
                // String offsets count 16-bit characters, hence the doubling to bytes.
                uint32_t name_offset = strings + 2 * read_u32();
                uint32_t value_offset = strings + 2 * read_u32();
                int64_t table = tell_file();
                char name[64], value[64];
                read_foveon_string(name_offset, name, sizeof name);
                read_foveon_string(value_offset, value, sizeof value);
                if (!std::strcmp(name, "ISO"))
                    iso_speed = static_cast<float>(std::atof(value));
                else if (!std::strcmp(name, "CAMMANUF"))
                    std::strcpy(make, value);
                else if (!std::strcmp(name, "CAMMODEL"))
                    std::strcpy(model, value);
                else if (!std::strcmp(name, "WB_DESC"))
                    std::strcpy(model2, value);
                else if (!std::strcmp(name, "TIME"))
                    timestamp = std::atoi(value);
                else if (!std::strcmp(name, "EXPTIME"))
                    shutter = static_cast<float>(std::atoi(value) / 1000000.0);
                else if (!std::strcmp(name, "APERTURE"))
                    aperture = static_cast<float>(std::atof(value));
                else if (!std::strcmp(name, "FLENGTH"))
                    focal_length = static_cast<float>(std::atof(value));
                // Reading the two strings moved the file position, so the walk goes back to the
                // next pair.
                seek_file(table);
            }
            break;
        }
        default:
            break;
        }
        seek_file(next);
    }
    is_foveon = 1;
}

} // namespace tolvex
