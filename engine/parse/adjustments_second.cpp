// The second list of per-camera rules, run after the first for every file that is not DNG: medium-format
// backs, Panasonic, Olympus, Sony, Kodak, QuickTake, Rollei and the compacts known by model or size.
#include <cstring>
#include <utility>

#include "engine/core/engine.h"
#include "engine/parse/camera_tables.h"
#include "engine/parse/name_match.h"

namespace tolvex {

namespace {

// Kodak files of 8-bit gamma-coded samples in the maker's own arrangement.
void kodak_eight_bit_tail(c_tolvex_core& e) {
    e.cfa_pattern = 0;
    e.raw_decoder = decoder_id::decode_kodak_c603;
    e.build_tone_curve(0, 3.875, 1, 255);
}

// Kodak files holding plain 8-bit samples at the end, with the linearisation table in the header when
// there is a header at all.
void kodak_raw_tail(c_tolvex_core& e) {
    e.byte_order = 0x4949;
    // The samples fill the end of the file, one byte each, so raw_height and raw_width must
    // already be set. For the C603 they take 2152 * 2864 = 6163328 bytes; a size_key of just that
    // gives offset 0, so there is no header to read a table from.
    e.raw_data_offset = e.size_key - e.raw_height * e.raw_width;
    if (!e.raw_data_offset) {
        e.build_tone_curve(0, 3.875, 1, 255);
    } else {
        e.seek_file(168);
        e.read_u16_array(e.tone_curve, 256);
    }
    e.raw_decoder = decoder_id::decode_eight_bit;
}

// The first matching row wins. A row with a model is compared by that alone; size_key counts only
// where model is null.
void apply_camera_frame(c_tolvex_core& e) {
    for (const camera_frame_row& row : camera_frame_table) {
        if (row.model ? !text_is(e.model, row.model) : row.size_key != e.size_key)
            continue;
        // Copied without a zero test, so a row has to give both sizes. In the fields below zero
        // means unchanged, so a row cannot reset one of them to zero.
        e.height = row.height;
        e.width = row.width;
        if (row.raw_height)
            e.raw_height = row.raw_height;
        if (row.raw_width)
            e.raw_width = row.raw_width;
        if (row.left_margin)
            e.left_margin = row.left_margin;
        if (row.raw_data_offset)
            e.raw_data_offset = row.raw_data_offset;
        if (row.white_level)
            e.white_level = row.white_level;
        if (row.cfa_pattern)
            e.cfa_pattern = row.cfa_pattern;
        if (row.decoder_flags)
            e.decoder_flags = row.decoder_flags;
        if (row.bits_per_sample)
            e.bits_per_sample = row.bits_per_sample;
        if (row.orientation)
            e.orientation = row.orientation;
        if (row.decoder != decoder_id::none)
            e.raw_decoder = row.decoder;
        return;
    }
}

} // namespace

// The first matching branch ends the work, so order matters: C770UZ stands before the OLYMPUS
// test, and the C603 models, C330 and EasyShare before KODAK, because the broader maker rule could
// otherwise take them. The camera table is consulted only when no branch matches.
void c_tolvex_core::apply_second_rule_list() {
    if (text_is(make, "Hasselblad")) {
        if (raw_decoder == decoder_id::decode_lossless_jpeg)
            raw_decoder = decoder_id::decode_hasselblad;
        if (raw_width == 7262) {
            // Margin plus visible width stays inside the stored width: 7 + 7248 = 7255 of 7262.
            // The pattern holds two bits per cell, lowest first, so 0x61 reads as colours 1, 0, 2,
            // 1.
            height = 5444, width = 7248, top_margin = 4, left_margin = 7, cfa_pattern = 0x61616161;
        } else if (raw_width == 7410) {
            height = 5502, width = 7328, top_margin = 4, left_margin = 41, cfa_pattern = 0x61616161;
        } else if (raw_width == 9044) {
            // Adds to the level found so far, so applying this rule twice would count the 256
            // twice.
            black_level += 256;
            height = 6716, width = 8964, top_margin = 8, left_margin = 40;
            decoder_flags = 256;
            white_level = 0x8101;
        } else if (raw_width == 4090) {
            std::strcpy(model, "V96C");
            height -= 6, width -= 10, top_margin = 6, left_margin = 3, cfa_pattern = 0x61616161;
        }
    } else if (text_is(make, "Sinar")) {
        // A Photoshop document header, which stores height and then width as 32-bit numbers from
        // byte 14; the two reads must keep that order.
        if (std::memcmp(header_bytes, "8BPS", 4) == 0) {
            seek_file(14);
            height = static_cast<uint16_t>(read_u32());
            width = static_cast<uint16_t>(read_u32());
            cfa_pattern = 0x61616161;
            raw_data_offset = 68;
        }
        if (raw_decoder == decoder_id::none)
            raw_decoder = decoder_id::decode_unpacked;
        white_level = 0x3FFF;
    } else if (text_is(make, "Leaf")) {
        apply_leaf_rule();
    } else if (text_is(make, "LEICA") || text_is(make, "Panasonic")) {
        apply_panasonic_rule();
    } else if (text_is(model, "C770UZ")) {
        height = 1718, width = 2304;
        cfa_pattern = 0x16161616;
        raw_decoder = decoder_id::decode_packed;
        decoder_flags = 30;
    } else if (text_is(make, "OLYMPUS")) {
        height += height & 1;
        cfa_pattern = exif_cfa_pattern;
        if (width == 4100)
            width = 4096;
        if (width == 4080)
            width = 4056;
        const bool unpacked = raw_decoder == decoder_id::decode_unpacked;
        if (unpacked)
            decoder_flags = 4;
        bits_per_sample = 12;
        if (text_is(model, "E-300") || text_is(model, "E-500")) {
            width -= 20;
            if (unpacked) {
                white_level = 0xFC3;
                std::memset(channel_black, 0, sizeof channel_black);
            }
        } else if (text_is(model, "E-330")) {
            width -= 30;
            if (unpacked)
                white_level = 0xF79;
        } else if (text_is(model, "SP550UZ")) {
            thumbnail_offset = 0xA39800;
            // The preview runs from its fixed offset to the end of the file: 11000000 bytes would
            // give 11000000 - 10721280 = 278720.
            thumbnail_length = static_cast<uint32_t>(file_length - 0xA39800);
            thumbnail_height = 480, thumbnail_width = 640;
        } else if (text_is(model, "XZ-2")) {
            raw_decoder = decoder_id::decode_packed;
            decoder_flags = 24;
        }
    } else if (text_is(model, "N Digital")) {
        height = 2047, width = 3072;
        cfa_pattern = 0x61616161;
        raw_data_offset = 0x1A00;
        raw_decoder = decoder_id::decode_packed;
    } else if (text_is(model, "DSC-F828")) {
        width = 3288, left_margin = 5;
        // Negative: assembly counts this edge back from the stored width.
        masked_areas[1][3] = -17;
        raw_data_offset = 862144;
        raw_decoder = decoder_id::decode_sony_srf;
        // Lowest bits first, 0x9C reads as 0, 3, 1, 2. Four colour numbers occur, hence four
        // colours and a fourth letter.
        cfa_pattern = 0x9C9C9C9C;
        colors = 4;
        std::strcpy(color_letters, "RGBE");
    } else if (text_is(model, "DSC-V3")) {
        width = 3109, left_margin = 59;
        masked_areas[0][1] = 9;
        raw_data_offset = 787392;
        raw_decoder = decoder_id::decode_sony_srf;
    } else if (text_is(make, "SONY") && raw_width == 3984) {
        // The lookup works from the names passed in, so the DSC-R1 data applies while model keeps
        // its text.
        lookup_camera_matrix("SONY", "DSC-R1");
        width = 3925;
        byte_order = 0x4D4D;
    } else if (text_is(make, "SONY") && raw_width == 5504) {
        width -= 8;
    } else if (text_is(make, "SONY") && raw_width == 6048) {
        width -= 24;
    } else if (text_is(model, "DSLR-A100")) {
        if (width == 3880) {
            height -= 1;
            // Has to grow before width copies it, or width would be one column short.
            raw_width += 1;
            width = raw_width;
        } else {
            byte_order = 0x4D4D;
            decoder_flags = 2;
        }
        cfa_pattern = 0x61616161;
    } else if (text_is(model, "DSLR-A350")) {
        height -= 4;
    } else if (text_is(model, "PIXL")) {
        height -= 4, width -= 32, top_margin = 4, left_margin = 32;
        build_tone_curve(0, 7, 1, 255);
    } else if (text_is(model, "C603v")) {
        height = 480, width = 640;
        // The small files, and those whose rows show the mosaic, hold the camera's own 8-bit coding.
        if (size_key < 614400 || green_difference(16, 16, 3840, 5120) < 25) {
            kodak_eight_bit_tail(*this);
        } else {
            std::strcpy(model, "KAI-0340");
            // The skipped 3840 bytes are three rows of 640 two-byte samples, so 477 rows remain.
            height -= 3;
            raw_data_offset = 3840;
            byte_order = 0x4949;
            raw_decoder = decoder_id::decode_unpacked;
        }
    } else if (text_is(model, "C603y")) {
        height = 2134, width = 2848;
        kodak_eight_bit_tail(*this);
    } else if (text_is(model, "C603")) {
        // The raw size must be in place before the call, which works out the data offset from it.
        height = raw_height = 2152, width = raw_width = 2864;
        kodak_raw_tail(*this);
    } else if (text_is(model, "C330")) {
        height = 1744, width = 2336, raw_height = 1779, raw_width = 2338, top_margin = 33, left_margin = 1;
        kodak_raw_tail(*this);
    } else if (text_begins_any_case(model, "EasyShare")) {
        raw_decoder = decoder_id::decode_packed;
        // An offset of 0x14000 becomes 0x15000, but 0x15000 itself already becomes 0x17000.
        raw_data_offset = raw_data_offset < 0x15000 ? 0x15000 : 0x17000;
    } else if (text_is_any_case(make, "KODAK")) {
        apply_kodak_rule();
    } else if (text_is(model, "Fotoman Pixtura")) {
        height = 512, width = 768;
        raw_data_offset = 3632;
        raw_decoder = decoder_id::decode_kodak_radc;
        cfa_pattern = 0x61616161;
        // Matrix 2 has nine values, read with colors values per row, so it fits only when colors
        // is 3.
        set_simple_matrix(2);
    } else if (text_begins(model, "QuickTake")) {
        apply_quicktake_rule();
    } else if (text_is(make, "Rollei") && raw_decoder == decoder_id::none) {
        // Other stored widths keep the size found earlier but still get the pattern and decoder
        // below. A Rollei file that already has a decoder goes to the camera table instead.
        if (raw_width == 1316)
            height = 1030, width = 1300, top_margin = 1, left_margin = 6;
        else if (raw_width == 2568)
            height = 1960, width = 2560, top_margin = 2, left_margin = 8;
        cfa_pattern = 0x16161616;
        raw_decoder = decoder_id::decode_rollei;
    } else {
        apply_camera_frame(*this);
    }
}

} // namespace tolvex
