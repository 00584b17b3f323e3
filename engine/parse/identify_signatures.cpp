// Which container a file is, told by its first 32 bytes, and the readers each container needs; files
// without any header are named by their exact size. The first test that matches decides.
#include <cstring>

#include "engine/core/engine.h"
#include "engine/parse/camera_tables.h"

namespace tolvex {

// Tests the header bytes that identify_file has loaded and passes the file to the matching reader,
// or fills in names, frame and decoder itself where the header is simple. A match clears size_key,
// while a file that matches nothing is looked up by its exact length. If make is still empty
// afterwards, identify_file goes on to its own fallbacks. Fuji files get a separate routine, as
// their header points to several directories.
void c_tolvex_core::read_container_by_signature(uint32_t header_length) {
    auto header_is = [this](size_t offset, const char* text, size_t length) {
        return std::memcmp(header_bytes + offset, text, length) == 0;
    };
    const bool tiff_order = byte_order == 0x4949 || byte_order == 0x4D4D;
    // This search comes before the byte-order tests because the mark may stand inside a file that
    // also opens like a TIFF.
    int64_t phase_one_base = find_bytes(header_bytes, sizeof header_bytes, reinterpret_cast<const uint8_t*>("MMMM"), 4);
    if (phase_one_base < 0)
        phase_one_base = find_bytes(header_bytes, sizeof header_bytes, reinterpret_cast<const uint8_t*>("IIII"), 4);

    if (phase_one_base >= 0) {
        read_phase_one(static_cast<uint32_t>(phase_one_base));
        // A mark further in than byte 0 leaves room for a TIFF header at the start, so that is
        // read as well.
        if (phase_one_base != 0 && read_tiff_file(0))
            select_raw_directory();
    } else if (tiff_order && header_is(6, "HEAPCCDR", 8)) {
        raw_data_offset = header_length;
        read_ciff_heap(header_length, static_cast<uint32_t>(file_length - header_length));
    } else if (tiff_order) {
        if (read_tiff_file(0))
            select_raw_directory();
    } else if (header_is(0, "\xFF\xD8\xFF\xE1", 4) && header_is(6, "Exif", 4)) {
        seek_file(4);
        // The segment length at byte 4 counts itself, so this is the first byte after the Exif
        // segment. Another 0xFF there is the next JPEG marker; anything else is taken as raw data,
        // and the TIFF header at byte 12 is read.
        raw_data_offset = 4 + read_u16();
        seek_file(raw_data_offset);
        if (get_byte() != 0xFF)
            read_tiff_file(12);
        thumbnail_offset = 0;
    } else if (header_is(25, "ARECOYK", 7)) {
        std::strcpy(make, "Contax");
        std::strcpy(model, "N Digital");
        seek_file(33);
        // The date in this header is stored last character first.
        read_timestamp(1);
        seek_file(60);
        for (int c = 0; c < 4; ++c)
            camera_multipliers[c ^ (c >> 1)] = static_cast<float>(read_u32());
    } else if (header_is(0, "PXN", 4)) {
        std::strcpy(make, "Logitech");
        std::strcpy(model, "Fotoman Pixtura");
    } else if (header_is(0, "qktk", 5)) {
        std::strcpy(make, "Apple");
        std::strcpy(model, "QuickTake 100");
        raw_decoder = decoder_id::decode_quicktake_100;
    } else if (header_is(0, "qktn", 5)) {
        std::strcpy(make, "Apple");
        std::strcpy(model, "QuickTake 150");
        raw_decoder = decoder_id::decode_kodak_radc;
    } else if (header_is(0, "FUJIFILM", 8)) {
        read_fuji_raf();
    } else if (header_is(0, "RIFF", 4)) {
        seek_file(0);
        read_riff();
    } else if (header_is(0, "\x00\x01\x00\x01\x00\x40", 6)) {
        seek_file(6);
        read_bytes(make, 1, 8);
        read_bytes(model, 1, 8);
        read_bytes(model2, 1, 16);
        raw_data_offset = read_u16();
        read_u16();
        raw_width = read_u16();
        raw_height = read_u16();
        raw_decoder = decoder_id::decode_nokia_10bit;
        cfa_pattern = 0x61616161;
    } else if (header_is(0, "NOKIARAW", 8)) {
        std::strcpy(make, "NOKIA");
        std::strcpy(model, "X2");
        byte_order = 0x4949;
        seek_file(300);
        uint32_t start = read_u32();
        uint32_t length = read_u32();
        width = read_u16();
        height = read_u16();
        // Four 10-bit samples take five bytes, so a row of 800 pixels needs 1000. Counting back
        // from the end of the block skips whatever precedes the frame.
        raw_data_offset = start + length - height * (width * 5u / 4);
        raw_decoder = decoder_id::decode_nokia_10bit;
        cfa_pattern = 0x61616161;
    } else if (header_is(0, "ARRI", 4)) {
        byte_order = 0x4949;
        seek_file(20);
        width = static_cast<uint16_t>(read_u32());
        height = static_cast<uint16_t>(read_u32());
        std::strcpy(make, "ARRI");
        seek_file(668);
        read_bytes(model, 1, 64);
        raw_data_offset = 4096;
        raw_decoder = decoder_id::decode_packed;
        decoder_flags = 88;
        cfa_pattern = 0x61616161;
    } else if (header_is(4, "RED1", 4)) {
        std::strcpy(make, "RED");
        std::strcpy(model, "ONE");
        read_red_header();
        raw_decoder = decoder_id::decode_none;
        build_tone_curve(1 / 2.4, 12.92, 1, 4095);
        cfa_pattern = 0x49494949;
    } else if (header_is(0, "DSC-Image", 9)) {
        read_rollei();
    } else if (header_is(0, "PWAD", 4)) {
        read_sinar_ia();
    } else if (header_is(0, "\0MRM", 4)) {
        read_mrw_blocks(0);
    } else if (header_is(0, "FOVb", 4)) {
        read_foveon();
    } else if (header_is(0, "CI", 2)) {
        read_cine();
    } else {
        lookup_camera_size();
        // Returning here keeps size_key, so later size comparisons remain possible only for files
        // that no signature matched.
        return;
    }
    size_key = 0;
}

void c_tolvex_core::read_fuji_raf() {
    seek_file(84);
    thumbnail_offset = read_u32();
    thumbnail_length = read_u32();
    seek_file(92);
    read_fuji_directory(read_u32());
    // A thumbnail that starts beyond byte 120 leaves room in the header for the offset of a second
    // directory. If that is not zero it adds one to the image count, and its frame replaces the
    // first one only when shot_select asks for it.
    if (thumbnail_offset > 120) {
        seek_file(120);
        uint32_t second_directory = read_u32();
        raw_image_count += second_directory != 0;
        if (raw_image_count == 2 && shot_select)
            read_fuji_directory(second_directory);
    }
    raw_decoder = decoder_id::decode_unpacked;
    // Each of the two shots has its own data offset, at byte 100 or byte 128.
    seek_file(shot_select ? 128 : 100);
    raw_data_offset = read_u32();
    read_tiff_file(static_cast<int32_t>(raw_data_offset));
    // The thumbnail is a JPEG whose Exif TIFF header begins 12 bytes in. Both TIFF reads must come
    // before select_raw_directory, so that it sees the directories of both.
    read_tiff_file(static_cast<int32_t>(thumbnail_offset + 12));
    select_raw_directory();
}

void c_tolvex_core::lookup_camera_size() {
    // The loop does not stop at a match, so among rows of equal size the last one names the
    // camera.
    for (const camera_size_row& row : camera_size_table)
        if (row.file_size == file_length) {
            std::strcpy(make, row.maker);
            std::strcpy(model, row.model);
        }
}

} // namespace tolvex
