// The maker-note reader: which header form the note has, where its directory starts and what its
// offsets count from, then the entry loop. The rules of the entries are in maker_note_tags.cpp.
#include <algorithm>
#include <cstring>

#include "engine/parse/parse_bounds.h"
#include "engine/parse/tiff_working_values.h"

namespace tolvex {

// Recognises the note by its first ten bytes, moves to the entry count, then hands each entry to
// apply_maker_note_tag, which may call back here for a nested note. The nesting level bounds that
// recursion. Every return leaves byte_order as it was on entry.
void c_tolvex_core::read_maker_note(int32_t base, int upper_tag) {
    tiff_nesting_level level(*this);
    if (!level.entered())
        return;
    store_ifd_record(37500, base, tell_file());
    const uint16_t saved_order = byte_order;
    if (std::strcmp(make, "Nokia") == 0)
        return;
    // The extra zero byte terminates the text even when all ten bytes read are non-zero.
    char h[11] = {};
    read_bytes(h, 1, 10);
    if (!std::strncmp(h, "KDK", 3) || !std::strncmp(h, "VER", 3) || !std::strncmp(h, "IIII", 4) ||
        !std::strncmp(h, "MMMM", 4))
        return;
    if (!std::strncmp(h, "KC", 2) || !std::strncmp(h, "MLY", 3)) {
        scan_konica_balance();
        byte_order = saved_order;
        return;
    }
    if (!std::strcmp(h, "Nikon")) {
        // The note is a TIFF file of its own: offsets count from its header.
        base = static_cast<int32_t>(tell_file());
        byte_order = read_u16();
        if (read_u16() != 42) {
            byte_order = saved_order;
            return;
        }
        // The directory offset counts from the TIFF header, of which eight bytes have been read,
        // so an offset of 8 means no move.
        int64_t first = read_u32();
        seek_file(first - 8, io::seek_origin::current);
    } else if (!std::strcmp(h, "OLYMPUS")) {
        // Ten bytes were read, so this is the start of the note. The order mark sits at byte 8 and
        // the directory at 12.
        base = static_cast<int32_t>(tell_file() - 10);
        seek_file(-2, io::seek_origin::current);
        byte_order = read_u16();
        read_u16();
    } else if (!std::strncmp(h, "SONY", 4) || !std::strcmp(h, "Panasonic")) {
        byte_order = 0x4949;
        seek_file(2, io::seek_origin::current);
    } else if (!std::strncmp(h, "FUJIFILM", 8)) {
        base = static_cast<int32_t>(tell_file() - 10);
        byte_order = 0x4949;
        seek_file(2, io::seek_origin::current);
    } else if (!std::strcmp(h, "OLYMP") || !std::strcmp(h, "LEICA") || !std::strcmp(h, "Ricoh") ||
               !std::strcmp(h, "EPSON")) {
        seek_file(-2, io::seek_origin::current);
    } else if (!std::strcmp(h, "AOC") || !std::strcmp(h, "QVC")) {
        seek_file(-4, io::seek_origin::current);
    } else {
        // No known header, so the directory is taken to begin at the note's first byte.
        seek_file(-10, io::seek_origin::current);
        if (!std::strncmp(make, "SAMSUNG", 7))
            base = static_cast<int32_t>(tell_file());
    }
    uint16_t count = read_u16();
    if (count > 1000) {
        byte_order = saved_order;
        return;
    }
    maker_note_values values;
    values.note_order = byte_order;
    while (count-- && next_entry_readable(*this)) {
        // Some rules change the byte order for their own value, so it is reset before each header
        // is read.
        byte_order = values.note_order;
        tiff_entry entry = read_entry_header(base);
        entry.tag |= static_cast<uint32_t>(upper_tag) << 16;
        apply_maker_note_tag(entry, values, base);
        seek_file(entry.next);
    }
    byte_order = saved_order;
}

void c_tolvex_core::scan_konica_balance() {
    byte_order = 0x4D4D;
    const int64_t start = tell_file();
    uint16_t w[4] = {};
    // The file's end stops the scan too: past it the position no longer moves.
    while (tell_file() < raw_data_offset && tell_file() < 16384 && uint64_t(tell_file()) < file->size()) {
        // The newest word is in w[3], with w[1], w[2] and w[0] successively older. A stream of
        // 400, 300, 256, 256 thus ends as {400, 256, 300, 256}, already in channel order. The scan
        // goes on after a match, so the last one wins.
        w[0] = w[2];
        w[2] = w[1];
        w[1] = w[3];
        w[3] = read_u16();
        if (w[1] == 256 && w[3] == 256 && w[0] > 256 && w[0] < 640 && w[2] > 256 && w[2] < 640)
            for (int c = 0; c < 4; ++c)
                camera_multipliers[c] = w[c];
    }
    charge_parse_work(static_cast<uint64_t>(std::max<int64_t>(tell_file() - start, 0)));
}

} // namespace tolvex
