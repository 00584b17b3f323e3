// Five containers simple enough for one short reader each: RED frames, the Rollei text header,
// Sinar IA, SMaL and Phantom Cine. They take what they find; identification judges it.
#include <cstdio>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/float_bits.h"
#include "engine/core/local_time.h"
#include "engine/parse/text_fields.h"

namespace tolvex {

namespace {

// One header line of at most 127 characters; false at the end of the file with nothing read.
bool read_line(c_tolvex_core& e, char (&line)[128]) {
    const int64_t start = e.tell_file();
    read_text_line(e, line, sizeof line);
    return e.tell_file() > start;
}

} // namespace

// Prefers the index block at the end of the file, which gives the frame count and the offset of
// the selected frame directly. Without it the chunks are walked from the start, counting frames on
// the way.
void c_tolvex_core::read_red_header() {
    byte_order = 0x4D4D;
    raw_image_count = 0;
    seek_file(52);
    width = static_cast<uint16_t>(read_u32());
    height = static_cast<uint16_t>(read_u32());
    // The index occupies what lies beyond the last full 512 bytes: a file of 1,000,100 bytes has a
    // tail of 164. Its first word must repeat that length, which guards against a chance match.
    uint32_t tail = static_cast<uint32_t>(file->size() & 511);
    seek_file(-static_cast<int64_t>(tail), io::seek_origin::end);
    if (read_u32() == tail && read_u32() == 0x52454F42) { // "REOB"
        uint32_t table = read_u32();
        seek_file(12, io::seek_origin::current);
        raw_image_count = read_u32();
        // The table holds 4-byte offsets after 8 leading bytes, one for each frame.
        seek_file(uint32_t(table + 8 + 4 * shot_select));
        raw_data_offset = read_u32();
        return;
    }
    // The tail is missing: walk the chunks from the head. A chunk shorter than its own header would
    // never move the walk forward, so it ends the walk.
    seek_file(0);
    for (uint32_t len; (len = read_u32()) != 0xFFFFFFFF && len >= 8;) {
        // The count rises only for REDV chunks, as && skips the increment otherwise. It is
        // compared before it rises, so shot_select 0 takes the first frame. Stepping back 8 bytes
        // gives the start of the chunk, before its length and tag.
        if (read_u32() == 0x52454456 && raw_image_count++ == static_cast<uint32_t>(shot_select)) // "REDV"
            raw_data_offset = static_cast<uint32_t>(tell_file() - 8);
        // The length includes the 8 header bytes already read.
        seek_file(len - 8, io::seek_origin::current);
    }
}

// Splits each text line at '=' into key and value until the EOHD line or the end of the file.
// Offsets and sizes are only combined after the loop, so the order of the lines is free.
void c_tolvex_core::read_rollei() {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    char line[128];
    seek_file(0);
    while (read_line(*this, line) && std::strncmp(line, "EOHD", 4)) {
        // Without '=' the value points at the line's terminator, so a number reads as 0 and a date
        // leaves its fields unchanged.
        char* value = std::strchr(line, '=');
        if (value)
            *value++ = 0;
        else
            value = line + std::strlen(line);
        if (!std::strcmp(line, "DAT"))
            std::sscanf(value, "%d.%d.%d", &day, &month, &year);
        else if (!std::strcmp(line, "TIM"))
            std::sscanf(value, "%d:%d:%d", &hour, &minute, &second);
        else if (!std::strcmp(line, "HDR"))
            thumbnail_offset = static_cast<uint32_t>(std::atoi(value));
        else if (!std::strcmp(line, "X  "))
            raw_width = static_cast<uint16_t>(std::atoi(value));
        else if (!std::strcmp(line, "Y  "))
            raw_height = static_cast<uint16_t>(std::atoi(value));
        else if (!std::strcmp(line, "TX "))
            thumbnail_width = static_cast<uint16_t>(std::atoi(value));
        else if (!std::strcmp(line, "TY "))
            thumbnail_height = static_cast<uint16_t>(std::atoi(value));
    }
    // The raw samples follow the thumbnail, which takes two bytes per pixel: 100 x 80 pixels put
    // them 16000 bytes after its start.
    raw_data_offset = thumbnail_offset + thumbnail_width * thumbnail_height * 2;
    int64_t seconds = local_time_seconds(year, month, day, hour, minute, second);
    if (seconds > 0)
        timestamp = seconds;
    std::strcpy(make, "Rollei");
    std::strcpy(model, "d530flex");
    thumbnail_extractor = extractor_id::extract_rollei_thumbnail;
}

// Looks up named blocks in a table of 16-byte entries (offset, a skipped word, 8-byte name), then
// reads maker, model and sizes from the META block. If a name occurs twice, the later entry
// counts.
void c_tolvex_core::read_sinar_ia() {
    byte_order = 0x4949;
    seek_file(4);
    uint32_t entries = read_u32();
    seek_file(read_u32());
    // Entries past the end of the file name nothing, so the walk may stop there.
    while (entries-- && static_cast<uint64_t>(tell_file()) < file->size()) {
        uint32_t offset = read_u32();
        read_u32();
        // The ninth byte stays 0, so a name that uses all eight bytes is still terminated.
        char name[9] = {};
        read_bytes(name, 8, 1);
        if (!std::strcmp(name, "META"))
            meta_offset = offset;
        else if (!std::strcmp(name, "THUMB"))
            thumbnail_offset = offset;
        else if (!std::strcmp(name, "RAW0"))
            raw_data_offset = offset;
    }
    seek_file(uint32_t(meta_offset + 20));
    std::memset(make, 0, sizeof make);
    read_bytes(make, 64, 1);
    make[63] = 0;
    // One text holds both names and is split at its first space: "AB CD 1" gives make "AB" and
    // model "CD 1". Without a space the model is left as it was.
    if (char* space = std::strchr(make, ' ')) {
        std::strcpy(model, space + 1);
        *space = 0;
    }
    raw_width = read_u16();
    raw_height = read_u16();
    raw_decoder = decoder_id::decode_unpacked;
    read_u32();
    thumbnail_width = read_u16();
    thumbnail_height = read_u16();
    thumbnail_extractor = extractor_id::extract_ppm_thumbnail;
    white_level = 0x3FFF;
}

// The version byte decides the layout: version 6 has five more bytes before the length, later ones
// have a data offset after it. The stored length must equal file_length; on a mismatch only
// byte_order has been changed.
void c_tolvex_core::read_smal(uint32_t offset, uint32_t file_length) {
    seek_file(uint32_t(offset + 2));
    byte_order = 0x4949;
    int version = get_byte();
    if (version == 6)
        seek_file(5, io::seek_origin::current);
    if (read_u32() != file_length)
        return;
    if (version > 6)
        raw_data_offset = read_u32();
    // Height is stored before width.
    raw_height = height = read_u16();
    raw_width = width = read_u16();
    std::strcpy(make, "SMaL");
    std::snprintf(model, sizeof model, "v%d %dx%d", version, width, height);
    // Other versions still receive their names and sizes, but no decoder is chosen for them here.
    if (version == 6)
        raw_decoder = decoder_id::decode_smal_v6;
    if (version == 9)
        raw_decoder = decoder_id::decode_smal_v9;
}

// Reads three offsets from the file header and visits each part in turn: the picture header for
// geometry and depth, the setup block for colour, rotation and exposure, and the image table for
// the selected frame.
void c_tolvex_core::read_cine() {
    byte_order = 0x4949;
    seek_file(4);
    // The comparison yields 1 or 0 and is multiplied by the stored image count below, so any value
    // other than 2 gives no images at all.
    raw_image_count = read_u16() == 2;
    seek_file(14, io::seek_origin::current);
    raw_image_count *= read_u32();
    uint32_t header = read_u32();
    uint32_t setup = read_u32();
    uint32_t images = read_u32();
    timestamp = read_u32();
    // The following word replaces the timestamp only when it is not zero.
    if (uint32_t later = read_u32())
        timestamp = later;

    seek_file(uint32_t(header + 4));
    raw_width = static_cast<uint16_t>(read_u32());
    raw_height = static_cast<uint16_t>(read_u32());
    read_u16();
    uint16_t bits = read_u16();
    if (bits == 8)
        raw_decoder = decoder_id::decode_eight_bit;
    if (bits == 16)
        raw_decoder = decoder_id::decode_unpacked;

    seek_file(uint32_t(setup + 792));
    std::strcpy(make, "CINE");
    std::snprintf(model, sizeof model, "%u", read_u32());
    seek_file(12, io::seek_origin::current);
    // The top byte is masked off before the comparison; a sensor code other than 3 or 4 marks the
    // file as having no raw images.
    uint32_t sensor = read_u32() & 0xFFFFFF;
    if (sensor == 3)
        cfa_pattern = 0x94949494;
    else if (sensor == 4)
        cfa_pattern = 0x49494949;
    else
        raw_image_count = 0;
    seek_file(72, io::seek_origin::current);
    // Adding 3600 first brings small negative angles, read as large unsigned numbers, back into
    // range: -90 becomes 3510, and modulo 360 that is 270. Without it the wrapped value would give
    // a wrong remainder.
    switch ((read_u32() + 3600) % 360) {
    case 0:
        orientation = 2;
        break;
    case 90:
        orientation = 7;
        break;
    case 180:
        orientation = 1;
        break;
    case 270:
        orientation = 4;
        break;
    default:
        break;
    }
    camera_multipliers[0] = float_from_bits(read_u32());
    camera_multipliers[2] = float_from_bits(read_u32());
    // Bit depths of 32 and more would shift out of range; they saturate.
    uint32_t depth = read_u32();
    // A depth of 12 gives 4095.
    white_level = depth >= 32 ? 0xFFFFFFFF : (1u << depth) - 1;
    seek_file(668, io::seek_origin::current);
    // The stored exposure is in nanoseconds: 10,000,000 becomes 0.01 seconds.
    shutter = static_cast<float>(read_u32() / 1e9);

    seek_file(images);
    // Table entries are 8 bytes each. A selection outside the image count, including a negative
    // one turned large by the cast, falls back to the first entry.
    if (static_cast<uint32_t>(shot_select) < raw_image_count)
        seek_file(8 * shot_select, io::seek_origin::current);
    // The samples begin 8 bytes after the offset in the table.
    raw_data_offset = read_u32() + 8;
    read_u32();
}

} // namespace tolvex
