// The EXIF and GPS directories, the thumbnail-location note and the 19-character date of TIFF and
// EXIF: exposure, capture time and position as the camera recorded them.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/local_time.h"
#include "engine/parse/parse_bounds.h"
#include "engine/parse/text_fields.h"

namespace tolvex {

// Walks tagged directories and copies exposure, capture time, position and thumbnail location into
// engine fields. The three directory readers share one pattern: read a 16-bit count, take an entry
// header, act on its tag, then seek to the next entry. Tags they do not handle are passed over.
// The EXIF reader also hands the maker note to its own reader and date entries to read_timestamp,
// which expects the file to stand at the first character of the date.
void c_tolvex_core::read_exif_directory(int32_t base) {
    tiff_nesting_level level(*this);
    if (!level.entered())
        return;
    // The position has to be taken before the count is read, so that the record points at the
    // start of the directory.
    store_ifd_record(34665, base, tell_file());
    const bool kodak = std::strncmp(make, "EASTMAN", 7) == 0 && tiff_ifd_count < 3;
    uint16_t count = read_u16();
    while (count-- && next_entry_readable(*this)) {
        tiff_entry entry = read_entry_header(base);
        switch (entry.tag) {
        // Tags 33434 and 37377 both set shutter, as 33437 and 37378 both set aperture, so the
        // entry that comes later in the directory wins.
        case 33434:
            shutter = static_cast<float>(read_real(entry.type));
            break;
        case 33437:
            aperture = static_cast<float>(read_real(entry.type));
            break;
        case 34855:
            iso_speed = read_u16();
            break;
        case 36867:
        case 36868:
            read_timestamp(0);
            break;
        case 37377: {
            // The stored value is a negative base-two logarithm of seconds: 7 becomes 2^-7, or
            // 1/128 s.
            double v = -read_real(entry.type);
            // 2^128 is beyond the range of float, so such a value leaves the earlier shutter in
            // place.
            if (v < 128)
                shutter = static_cast<float>(std::pow(2.0, v));
            break;
        }
        case 37378: {
            // Halving the logarithm takes the square root: a stored 8 gives 2^4, an f-number of
            // 16.
            double v = read_real(entry.type) / 2;
            if (v < 128)
                aperture = static_cast<float>(std::pow(2.0, v));
            break;
        }
        case 37386:
            focal_length = static_cast<float>(read_real(entry.type));
            break;
        case 37500:
            read_maker_note(base, 0);
            break;
        case 40962:
            if (kodak)
                raw_width = static_cast<uint16_t>(read_u32());
            break;
        case 40963:
            if (kodak)
                raw_height = static_cast<uint16_t>(read_u32());
            break;
        case 41730:
            // Two 16-bit twos, a 2 by 2 pattern, read as this number in either byte order. The
            // multiplication repeats each colour in all four bytes, so bytes 0, 1, 1, 2 build
            // 0x94949494.
            if (read_u32() == 0x20002) {
                exif_cfa_pattern = 0;
                for (int shift = 0; shift < 8; shift += 2)
                    exif_cfa_pattern |= static_cast<uint32_t>(get_byte()) * 0x01010101u << shift;
            }
            break;
        default:
            break;
        }
        // Seeking to the recorded next entry lets a case read as many or as few bytes as it likes.
        seek_file(entry.next);
    }
}

void c_tolvex_core::read_gps_directory(int32_t base) {
    uint16_t count = read_u16();
    while (count-- && next_entry_readable(*this)) {
        tiff_entry entry = read_entry_header(base);
        switch (entry.tag) {
        case 1:
        case 3:
        case 5:
            // Tags 1, 3 and 5 land in words 29, 30 and 31.
            gps_data[29 + entry.tag / 2] = static_cast<uint32_t>(get_byte());
            break;
        case 2:
        case 4:
        case 7:
            for (int i = 0; i < 6; ++i)
                gps_data[entry.tag / 3 * 6 + i] = read_u32();
            break;
        case 6:
            gps_data[18] = read_u32();
            gps_data[19] = read_u32();
            break;
        case 18:
        case 29: {
            // Three words hold eleven characters and the terminator.
            char text[12];
            // Tag 18 starts at word 20 and tag 29 at word 23, so the two texts lie side by side.
            uint32_t* words = gps_data + 14 + entry.tag / 3;
            std::memcpy(text, words, sizeof text);
            read_text_line(*this, text, entry.count < 12 ? entry.count : 12);
            std::memcpy(words, text, sizeof text);
            break;
        }
        default:
            break;
        }
        seek_file(entry.next);
    }
}

void c_tolvex_core::read_timestamp(int reversed) {
    char text[20] = {};
    if (reversed)
        for (int i = 19; i--;)
            text[i] = static_cast<char>(get_byte());
    else
        read_bytes(text, 1, 19);
    // Nineteen characters hold six numbers of at most nine digits, so none of them can overflow.
    int year, month, day, hour, minute, second;
    if (std::sscanf(text, "%d:%d:%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 6)
        return;
    int64_t seconds = local_time_seconds(year, month, day, hour, minute, second);
    if (seconds > 0)
        timestamp = seconds;
}

void c_tolvex_core::read_thumbnail_note(int32_t base, int offset_tag, int length_tag) {
    uint16_t count = read_u16();
    while (count-- && next_entry_readable(*this)) {
        tiff_entry entry = read_entry_header(base);
        if (entry.tag == static_cast<uint32_t>(offset_tag))
            thumbnail_offset = read_u32() + static_cast<uint32_t>(base);
        if (entry.tag == static_cast<uint32_t>(length_tag))
            thumbnail_length = read_u32();
        seek_file(entry.next);
    }
}

} // namespace tolvex
