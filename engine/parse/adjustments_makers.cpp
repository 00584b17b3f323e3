// The longer per-maker rules that the two rule lists call: Canon margins, Fuji, Minolta and Konica,
// Leaf, Panasonic, Kodak and QuickTake. Each knows the quirks of one maker's files.
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/core/engine.h"
#include "engine/parse/camera_tables.h"
#include "engine/parse/name_match.h"

namespace tolvex {

// Looks up the frame by raw width, then refines it by body. It returns false before changing a
// field when no row fits, so the caller can go on to other makers' rules.
bool c_tolvex_core::apply_canon_margins() {
    const canon_margin_row* row = nullptr;
    for (const canon_margin_row& candidate : canon_margin_table)
        if (candidate.raw_width == raw_width) {
            row = &candidate;
            break;
        }
    if (!row)
        return false;
    // Zero entries leave the size found earlier in place. The change is added afterwards, so it
    // applies to whichever height won.
    if (row->height)
        height = row->height;
    if (row->width)
        width = row->width;
    height = static_cast<uint16_t>(height + row->height_change);
    top_margin = row->top_margin;
    left_margin = row->left_margin;
    if (row->cfa_pattern)
        cfa_pattern = row->cfa_pattern;
    for (const canon_uid_case& body : row->cases) {
        // A zero id marks an unused slot; skipping it also keeps a file without an id from
        // matching one.
        if (!body.unique_id || body.unique_id != unique_id)
            continue;
        // Adds to the height that the row has already adjusted, so the two changes accumulate. A
        // zero margin in the case keeps the row's margin.
        height = static_cast<uint16_t>(height + body.height_change);
        if (body.top_margin)
            top_margin = body.top_margin;
        if (body.left_margin)
            left_margin = body.left_margin;
        // The colour table knows these bodies by their marketing name, which the files do not carry.
        if (body.matrix_model)
            lookup_camera_matrix("Canon", body.matrix_model);
    }
    // Later bodies of this width have wider borders. Placed after the table values so that it
    // overrides them, and ahead of the crop, which subtracts the final margins.
    if (raw_width == 3744 && unique_id > 0x2720000)
        top_margin = 12, left_margin = 52;
    // Marks the covered columns up to 80, from row 17 to the bottom of the raw frame.
    if (raw_width == 4176) {
        masked_areas[0][0] = 17;
        masked_areas[0][2] = raw_height;
        masked_areas[0][3] = 80;
    }
    // Rows with this mark give sizes that still include the top and left borders. The margins must
    // be final by now, or the visible area would run past the right and bottom edges.
    if (row->crop) {
        height -= top_margin;
        width -= left_margin;
    }
    return true;
}

void c_tolvex_core::apply_fuji_rule() {
    if (text_is(model + 7, "S2Pro")) {
        std::strcpy(model, "S2Pro");
        height = 2144, width = 2880;
        orientation = 6;
    } else if (raw_decoder != decoder_id::decode_packed) {
        // The lower level applies when the file holds two images and the second is chosen; a
        // single image, or the first of two, gets 0x3E00.
        white_level = raw_image_count == 2 && shot_select ? 0x2F00 : 0x3E00;
    }
    // Centres the visible area and rounds the margin down to an even number, which keeps the phase
    // of a two-by-two mosaic. A surplus of 14 rows gives 7, then 6.
    top_margin = static_cast<uint16_t>((raw_height - height) >> 1 & ~1);
    left_margin = static_cast<uint16_t>((raw_width - width) >> 1 & ~1);
    if (width == 2848)
        cfa_pattern = 0x16161616;
    // Replaces the centred margin computed above, so this has to come after it.
    if (width == 3328)
        width = 3262, left_margin = 34;
    if (width == 4952)
        left_margin = 0, cfa_pattern = 2;
    // Must follow the margin calculation: multiplying the raw width earlier would push left_margin
    // far into the image.
    if (fuji_layout)
        raw_width = static_cast<uint16_t>(raw_width * raw_image_count);
}

// Common ending of the Konica layouts, also used by the DiMAGE G models: two-byte big-endian
// samples with a white level of 991. Callers set the frame themselves.
void c_tolvex_core::apply_konica_tail() {
    raw_decoder = decoder_id::decode_unpacked;
    white_level = 991;
    byte_order = 0x4D4D;
}

void c_tolvex_core::apply_konica_510_tail() {
    height = 1956, width = 2607, raw_width = 2624;
    // Moves the offset found in the container instead of replacing it, so this must run once per
    // file.
    raw_data_offset += 14;
    cfa_pattern = 0x61616161;
    apply_konica_tail();
}

// Starts from unpacked 12-bit defaults, which the series below replace as needed. Minolta models
// outside these series keep them.
void c_tolvex_core::apply_minolta_rule() {
    raw_decoder = decoder_id::decode_unpacked;
    white_level = 0xFFF;
    if (text_begins(model, "DiMAGE A")) {
        if (text_is(model, "DiMAGE A200"))
            cfa_pattern = 0x49494949;
        bits_per_sample = 12;
        raw_decoder = decoder_id::decode_packed;
    } else if (text_begins(model, "ALPHA") || text_begins(model, "DYNAX") || text_begins(model, "MAXXUM")) {
        // All three names sell one body; the colour table lists it once, under the DYNAX name.
        char name[80];
        // Skips the series name and the character after it: six characters for ALPHA and DYNAX,
        // seven for MAXXUM. "MAXXUM 5D" thus becomes "DYNAX 5D", padded with blanks to a fixed
        // width. The model field itself is left unchanged.
        std::snprintf(name, sizeof name, "DYNAX %-10s", model + 6 + (model[0] == 'M'));
        lookup_camera_matrix(make, name);
        raw_decoder = decoder_id::decode_packed;
    } else if (text_begins(model, "DiMAGE G")) {
        // Character 8 is the digit after "DiMAGE G". The 5 is finished by the Konica 510 rule and
        // returns at once, since falling through would add the 14 bytes to the offset a second
        // time.
        if (model[8] == '5') {
            apply_konica_510_tail();
            return;
        }
        if (model[8] == '4')
            height = 1716, width = 2304;
        else if (model[8] == '6')
            height = 2136, width = 2848;
        raw_data_offset += 14;
        cfa_pattern = 0x61616161;
        apply_konica_tail();
    }
}

void c_tolvex_core::apply_leaf_rule() {
    white_level = 0x3FFF;
    seek_file(raw_data_offset);
    // Reads just the header of the compressed data to learn its precision; 15 bits halve the white
    // level. If no header can be read, 0x3FFF stands.
    ljpeg_descriptor header;
    if (read_ljpeg_header(header, 1) && header.precision == 15)
        white_level = 0x1FFF;
    // Several samples per photosite mean full colour, so the pattern is cleared. The second branch
    // catches single-sample files cut into tiles. In both cases the tile width becomes the raw
    // width that the decoder works with.
    if (tiff_samples > 1) {
        cfa_pattern = 0;
        raw_decoder = decoder_id::decode_leaf_hdr;
        raw_width = static_cast<uint16_t>(tile_width);
    } else if (tile_length < raw_height) {
        raw_decoder = decoder_id::decode_leaf_hdr;
        raw_width = static_cast<uint16_t>(tile_width);
    }
    // With both sizes nonzero, the bitwise or equals 2048 only if each of them is 2048. The sample
    // count then tells the two backs of this size apart.
    if ((height | width) == 2048) {
        if (tiff_samples == 1) {
            cfa_pattern = 1;
            std::strcpy(color_letters, "RBTG");
            std::strcpy(model, "CatchLight");
            top_margin = 8, left_margin = 18, height = 2032, width = 2016;
        } else {
            std::strcpy(model, "DCB2");
            top_margin = 10, left_margin = 16, height = 2028, width = 2022;
        }
    } else if (height + width == 5204) {
        if (!model[0])
            std::strcpy(model, "Cantare");
        if (height < width)
            top_margin = 6, left_margin = 32, height = 2048, width = 3072, cfa_pattern = 0x61616161;
        else
            left_margin = 6, top_margin = 32, width = 2048, height = 3072, cfa_pattern = 0x16161616;
        // Without a white balance, or on a Valeo, the back delivers full colour instead of a mosaic.
        if (!camera_multipliers[0] || model[0] == 'V')
            cfa_pattern = 0;
        else
            raw_image_count = static_cast<uint32_t>(tiff_samples);
    } else if (width == 2116) {
        std::strcpy(model, "Valeo 6");
        // The borders on both sides come off: 55 columns twice takes 2116 to 2006, and 30 rows
        // twice takes 60 from the height.
        width = 2006, top_margin = 30, height -= 60, left_margin = 55, cfa_pattern = 0x49494949;
    } else if (width == 3171) {
        std::strcpy(model, "Valeo 6");
        width = 3123, top_margin = 24, height -= 48, left_margin = 24, cfa_pattern = 0x16161616;
    }
}

void c_tolvex_core::apply_panasonic_rule() {
    // Block-coded files fill exactly raw_height rows of 8/7 bytes per photosite after the data offset.
    const int row_bytes = raw_width * 8 / 7;
    // For a raw width of 3724 a row takes 3724 * 8 / 7 = 4256 bytes. The check on row_bytes avoids
    // a division by zero when the raw width is missing.
    if (row_bytes && (file_length - raw_data_offset) / row_bytes == raw_height)
        raw_decoder = decoder_id::decode_panasonic;
    if (raw_decoder == decoder_id::none) {
        raw_decoder = decoder_id::decode_unpacked;
        decoder_flags = 4;
    }
    zeroes_are_bad = 1;
    // Takes in 12 more rows than the container names, but not more than the raw frame has. The
    // table below then adjusts this enlarged height.
    height += 12;
    if (raw_height < height)
        height = raw_height;
    for (const panasonic_margin_row& row : panasonic_margin_table)
        if (row.raw_width == raw_width && row.raw_height == raw_height) {
            left_margin = static_cast<uint16_t>(row.left_margin);
            top_margin = static_cast<uint16_t>(row.top_margin);
            width = static_cast<uint16_t>(width + row.width_change);
            height = static_cast<uint16_t>(height + row.height_change);
        }
    // The margins move the mosaic's origin, so the pattern is chosen from where the visible area starts.
    static constexpr uint8_t patterns[4] = {0x94, 0x61, 0x49, 0x16};
    // The old pattern is a code whose value less one picks an entry. An odd left margin flips bit
    // 0 and an odd top margin flips bit 1. Code 1 with left margin 1 and top margin 0 gives index
    // 1, so 0x61 repeated four times. The margins must be final, and the code is overwritten, so
    // this cannot run twice.
    cfa_pattern = 0x01010101u * patterns[((cfa_pattern - 1) ^ (left_margin & 1) ^ (top_margin << 1)) & 3];
}

void c_tolvex_core::apply_kodak_rule() {
    if (cfa_pattern == 0xFFFFFFFF)
        cfa_pattern = 0x61616161;
    if (text_begins(model, "NC2000") || text_is(model, "EOSDCS3B") || text_is(model, "EOSDCS1") ||
        text_is(model, "DCS420") || text_begins(model, "DCS460 ")) {
        // Cuts the name back to "DCS460" by ending the string at the blank.
        if (text_begins(model, "DCS460 "))
            model[6] = 0;
        width -= 4;
        left_margin = 2;
    } else if (text_is(model, "DCS460A")) {
        width -= 4;
        left_margin = 2;
        cfa_pattern = 0;
        colors = 1;
    } else if (text_is(model, "DCS660M")) {
        black_level = 214;
        cfa_pattern = 0;
        colors = 1;
    } else if (text_is(model, "DCS760M")) {
        cfa_pattern = 0;
        colors = 1;
    }
    if (text_is(model + 4, "20X"))
        std::strcpy(color_letters, "MYCY");
    // Shortens the name so that the DC2 prefix test below accepts it as well. The offset set here
    // is then moved on by one row and a byte: with a raw width of 256, 15424 becomes 15681.
    if (text_contains(model, "DC25")) {
        std::strcpy(model, "DC25");
        raw_data_offset = 15424;
    }
    if (text_begins(model, "DC2")) {
        raw_height = height = 242;
        // The file size tells the two resolutions apart, and each has its own pixel shape: the
        // wide one gets about 0.64, the narrow one about 1.30.
        if (file_length >= 100000) {
            raw_width = 512, width = 501;
            pixel_aspect = 493.0 * 242 / (373 * 501);
        } else {
            raw_width = 256, width = 249;
            pixel_aspect = 4.0 * 242 / (3 * 249);
        }
        raw_data_offset += raw_width + 1;
        colors = 4;
        cfa_pattern = 0x8D8D8D8D;
        set_simple_matrix(1);
        raw_decoder = decoder_id::decode_eight_bit;
        scale_multipliers[1] = 1.179f;
        scale_multipliers[2] = 1.209f;
        scale_multipliers[3] = 1.036f;
    } else if (text_is(model, "40")) {
        std::strcpy(model, "DC40");
        height = 512, width = 768;
        raw_data_offset = 1152;
        raw_decoder = decoder_id::decode_kodak_radc;
    } else if (text_contains(model, "DC50")) {
        std::strcpy(model, "DC50");
        height = 512, width = 768;
        raw_data_offset = 0x4D00;
        raw_decoder = decoder_id::decode_kodak_radc;
    } else if (text_contains(model, "DC120")) {
        std::strcpy(model, "DC120");
        height = 976, width = 848;
        pixel_aspect = 976 / 0.75 / 848;
        raw_decoder = compression == 7 ? decoder_id::decode_none : decoder_id::decode_kodak_dc120;
    } else if (text_is(model, "DCS200")) {
        thumbnail_height = 128, thumbnail_width = 192;
        thumbnail_offset = 6144;
        thumbnail_misc = 360;
        height = 1024, width = 1536;
        raw_data_offset = 79872;
        raw_decoder = decoder_id::decode_eight_bit;
        black_level = 17;
    }
}

// Byte 5 of the header separates the two models. The sizes are then read in file order starting at
// 544, so the sequence of reads must not change.
void c_tolvex_core::apply_quicktake_rule() {
    if (header_bytes[5])
        std::strcpy(model + 10, "200");
    seek_file(544);
    height = read_u16();
    width = read_u16();
    // Skips four bytes to reach the value that decides between the two data offsets.
    read_u32();
    raw_data_offset = read_u16() == 30 ? 738 : 736;
    // A portrait frame is stored with its sizes the other way round. The swap makes it landscape,
    // and the low two bits of the word six bytes before the data choose the direction of rotation.
    if (height > width) {
        std::swap(height, width);
        seek_file(raw_data_offset - 6);
        orientation = (read_u16() & 3) == 3 ? 6 : 5;
    }
    cfa_pattern = 0x61616161;
}

} // namespace tolvex
