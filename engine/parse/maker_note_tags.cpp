// The rules of maker-note entries. Tags mean different things to different makers, so every rule
// whose condition holds is applied, in a fixed order, each reading on from where the previous one stopped.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "engine/parse/nikon_colour_keys.h"
#include "engine/parse/text_fields.h"
#include "engine/parse/tiff_working_values.h"

namespace tolvex {

namespace {

// Bytes from the file position to the end, or 0 past it.
uint64_t bytes_left(const c_tolvex_core& e) {
    uint64_t position = static_cast<uint64_t>(e.tell_file());
    return position < e.file->size() ? e.file->size() - position : 0;
}

void read_four_value_balance(c_tolvex_core& e) {
    // The file's third value belongs in slot 3 and its fourth in slot 2.
    for (int c : {0, 1, 3, 2})
        e.camera_multipliers[c] = e.read_u16();
}

void read_two_value_balance(c_tolvex_core& e) {
    // These pairs are big-endian whatever the note uses. The order is not put back here;
    // read_maker_note resets it before the next entry. A stored 256 means 1.0, and slots 1 and 3
    // keep their values.
    e.byte_order = 0x4D4D;
    e.camera_multipliers[0] = e.read_u16() / 256.0f;
    e.camera_multipliers[2] = e.read_u16() / 256.0f;
}

void read_channel_black_0132(c_tolvex_core& e, bool wide) {
    for (int c : {0, 1, 3, 2})
        e.channel_black[c] = wide ? e.read_u32() : e.read_u16();
}

} // namespace

// Rules work on a local copy of the tag, so it can be remapped for the rules further down. The
// values object carries what one entry learns to later ones: the white-balance index, the serial,
// the version and the still encrypted colour block. The rules may leave the file anywhere, because
// read_maker_note seeks to the next entry afterwards.
void c_tolvex_core::apply_maker_note_tag(const tiff_entry& entry, maker_note_values& values, int32_t base) {
    uint32_t tag = entry.tag;
    const uint16_t type = entry.type;
    const uint32_t count = entry.count;
    const uint32_t absolute_base = static_cast<uint32_t>(base);

    // The speed is the second 16-bit value, and one found earlier is kept.
    if (tag == 2 && std::strstr(make, "NIKON") && iso_speed == 0) {
        read_u16();
        iso_speed = read_u16();
    }
    // The fields sit at fixed places, so the reads whose result is dropped only keep the position
    // in step. Speed is logarithmic: 160 gives 160 / 32 - 4 = 1, so 50 * 2 = 100. Testing the
    // exponent against 16 keeps the power from growing huge.
    if (tag == 4 && count >= 27 && count <= 34) {
        read_u32();
        uint16_t i = read_u16();
        if (i != 0x7FFF && iso_speed == 0 && i / 32.0 - 4 <= 16)
            iso_speed = static_cast<float>(50 * std::pow(2.0, i / 32.0 - 4));
        read_u16();
        i = read_u16();
        // The f-number is 2 to the power i / 64, so 128 gives f/4.
        if (i != 0x7FFF && aperture == 0 && i / 64.0 <= 16)
            aperture = static_cast<float>(std::pow(2.0, i / 64.0));
        i = read_u16();
        // The exponent is signed and negated: 224 gives 2^-7, or 1/128 s, while 0xFFE0 is -32 and
        // gives 2 s.
        if (i != 0xFFFF && shutter == 0 && -static_cast<int16_t>(i) / 32.0 <= 16)
            shutter = static_cast<float>(std::pow(2.0, -static_cast<int16_t>(i) / 32.0));
        read_u16();
        // Kept for tags 0x29 and 0xA4, which use it to choose a row of their tables, so this entry
        // has to come before them.
        values.white_balance_index = read_u16();
        read_u16();
        image_number = read_u16();
    }
    if ((tag == 4 || tag == 0x114) && !std::strncmp(make, "KONICA", 6)) {
        seek_file(tag == 4 ? 140 : 160, io::seek_origin::current);
        switch (read_u16()) {
        case 72:
            orientation = 0;
            break;
        case 76:
            orientation = 6;
            break;
        case 82:
            orientation = 5;
            break;
        default:
            break;
        }
    }
    if (tag == 7 && type == 2 && count > 20)
        read_text_line(*this, model2, sizeof model2);
    if (tag == 8 && type == 4)
        image_number = read_u32();
    if (tag == 9 && !std::strcmp(make, "Canon"))
        read_fixed_text(*this, artist, sizeof artist);
    if (tag == 0xC && count == 4) {
        camera_multipliers[0] = static_cast<float>(read_real(type));
        camera_multipliers[2] = static_cast<float>(read_real(type));
    }
    // The last condition consumes two bytes of the value, which is why the scan below starts with
    // i at 2.
    if (tag == 0xD && type == 7 && read_u16() == 0xAAAA) {
        // Past the file's end every byte reads as -1, which can neither form the mark nor a record.
        const int64_t start = tell_file();
        // The two bytes of the mark are already behind the file position, so they are added back
        // to make this comparable with i, which counts from the start of the value.
        const int64_t in_file = static_cast<int64_t>(std::min<uint64_t>(count, bytes_left(*this) + 2));
        int64_t i = 2;
        uint32_t window = 2;
        // The window shifts in one byte at a time, so the closing mark is found at odd as well as
        // even offsets.
        while ((window & 0xFFFF) != 0xBBBB && i < int64_t{count} && i < in_file) {
            window = window << 8 | static_cast<uint8_t>(get_byte());
            ++i;
        }
        // After the mark, 32-bit words are searched for 257. The index advances before the test,
        // and the loop stops short of the value's end.
        while ((i += 4) < int64_t{count} - 5 && i < in_file + 4)
            if (read_u32() == 257) {
                // Setting i to the count makes the next test fail, so the first match ends the
                // search.
                i = count;
                read_u32();
                // The byte picks a character of the string: 0, 1 and 2 give orientations 0, 6 and
                // 5. The range test also rejects the -1 of a read past the end.
                int c = get_byte();
                if (c >= 0 && c < 3)
                    orientation = "065"[c] - '0';
            }
        charge_parse_work(static_cast<uint64_t>(tell_file() - start));
    }
    if (tag == 0x10 && type == 4)
        unique_id = read_u32();
    if (tag == 0x11 && raw_image_count && !std::strncmp(make, "NIKON", 5)) {
        // The pointer counts from base. The nested directory moves the file position, which the
        // caller's seek to the next entry repairs.
        seek_file(static_cast<uint32_t>(read_u32() + absolute_base));
        ifd_parent_tag = 1;
        read_tiff_directory(base);
    }
    if (tag == 0x14 && type == 7) {
        if (count == 2560) {
            seek_file(1248, io::seek_origin::current);
            read_two_value_balance(*this);
        } else {
            // Ten bytes go into a zeroed array of eleven, so the string comparisons always meet a
            // terminator.
            char h[11] = {};
            read_bytes(h, 1, 10);
            if (!std::strncmp(h, "NRW ", 4)) {
                // A version of exactly 0100 has its balance 1546 bytes further on, the others 46.
                // The green slot takes the sum of two stored values, and slots 0 and 2 are
                // multiplied by four.
                seek_file(std::strcmp(h + 4, "0100") ? 46 : 1546, io::seek_origin::current);
                camera_multipliers[0] = static_cast<float>(read_u32() << 2);
                camera_multipliers[1] = static_cast<float>(read_u32() + read_u32());
                camera_multipliers[2] = static_cast<float>(read_u32() << 2);
            }
        }
    }
    if (tag == 0x15 && type == 2 && raw_image_count)
        read_fixed_text(*this, model, sizeof model);
    // PENTAX's two tags are renamed so that the 0x1017 and 0x1018 rules below store them in slots
    // 0 and 2. This has to stay above those rules.
    if (std::strstr(make, "PENTAX")) {
        if (tag == 0x1B)
            tag = 0x1018;
        if (tag == 0x1C)
            tag = 0x1017;
    }
    if (tag == 0x1D) {
        // The serial ends at its terminator, at the end of the value or at the end of the file.
        const uint64_t n = std::min<uint64_t>(count, bytes_left(*this));
        uint64_t k = 0;
        // Digits add their value and other characters their code modulo 10: "12a" becomes 127,
        // because 'a' is 97. The low byte of the result later selects a key in
        // decode_nikon_colour_block.
        for (int c; k < n && (c = get_byte()) > 0; ++k)
            values.serial = values.serial * 10 + static_cast<uint32_t>(std::isdigit(c) ? c - '0' : c % 10);
        charge_parse_work(k);
    }
    if (tag == 0x29 && type == 1) {
        // Maps the white-balance index to a 32-byte row. Index 5 reads '7', so the seek is 8 + 7 *
        // 32 = 232 bytes. An index of 18 or more falls back to row 0, which keeps the lookup
        // inside the string.
        int c = values.white_balance_index < 18 ? "012347800000005896"[values.white_balance_index] - '0' : 0;
        seek_file(8 + c * 32, io::seek_origin::current);
        for (int k : {1, 0, 2, 3})
            camera_multipliers[k] = static_cast<float>(read_u32());
    }
    if (tag == 0x81 && type == 4) {
        // The value points at a small header; its sizes start 41 bytes in, and the height is
        // stored halved.
        raw_data_offset = read_u32();
        seek_file(int64_t{raw_data_offset} + 41);
        raw_height = static_cast<uint16_t>(read_u16() * 2);
        raw_width = read_u16();
        cfa_pattern = 0x61616161;
    }
    if (((tag == 0x81 || tag == 0x100) && type == 7) || (tag == 0x280 && type == 1)) {
        // The thumbnail is the value itself, so its offset is simply the current position.
        thumbnail_offset = static_cast<uint32_t>(tell_file());
        thumbnail_length = count;
    }
    if (tag == 0x88 && type == 4) {
        thumbnail_offset = read_u32();
        // Zero is left as it is, so a missing thumbnail does not turn into an offset equal to the
        // base.
        if (thumbnail_offset)
            thumbnail_offset += absolute_base;
    }
    if (tag == 0x89 && type == 4)
        thumbnail_length = read_u32();
    if (tag == 0x8C || tag == 0x96)
        meta_offset = static_cast<uint32_t>(tell_file());
    // The version is four ASCII digits, so "0205" becomes 205. Versions 100, 102 and 103 hold a
    // plain balance at differing distances, while those from 200 up are encrypted.
    if (tag == 0x97) {
        values.ver97 = 0;
        for (int k = 0; k < 4; ++k)
            values.ver97 = values.ver97 * 10 + get_byte() - '0';
        switch (values.ver97) {
        case 100:
            seek_file(68, io::seek_origin::current);
            for (int c : {0, 2, 1, 3})
                camera_multipliers[c] = read_u16();
            break;
        case 102:
            seek_file(6, io::seek_origin::current);
            read_four_value_balance(*this);
            break;
        case 103:
            seek_file(16, io::seek_origin::current);
            for (float& m : camera_multipliers)
                m = read_u16();
            break;
        default:
            break;
        }
        // Decoding also needs the serial and the bytes of tag 0xA7, so the block is only stored
        // here. Version 205 has it directly after the digits, the others 280 bytes later.
        if (values.ver97 >= 200) {
            if (values.ver97 != 205)
                seek_file(280, io::seek_origin::current);
            read_bytes(values.colour_block, 1, sizeof values.colour_block);
        }
    }
    if (tag == 0xA1 && type == 7) {
        byte_order = 0x4949;
        seek_file(140, io::seek_origin::current);
        for (int c = 0; c < 3; ++c)
            camera_multipliers[c] = static_cast<float>(read_u32());
    }
    if (tag == 0xA4 && type == 3) {
        // Each white-balance index owns 48 bytes, so index 2 skips 96.
        seek_file(int64_t{values.white_balance_index} * 48, io::seek_origin::current);
        for (int c = 0; c < 3; ++c)
            camera_multipliers[c] = read_u16();
    }
    // Older versions (103 of the D70 family among them) keep their balance elsewhere and no block.
    if (tag == 0xA7 && values.ver97 >= 200 && values.ver97 <= 216)
        decode_nikon_colour_block(values);
    if (tag == 0x200 && count == 3) {
        read_u32();
        image_number = read_u32();
    }
    if (tag == 0x200 && count == 4)
        read_channel_black_0132(*this, false);
    if (tag == 0x201 && count == 4)
        read_four_value_balance(*this);
    if (tag == 0x220 && type == 7)
        meta_offset = static_cast<uint32_t>(tell_file());
    if (tag == 0x401 && type == 4 && count == 4)
        read_channel_black_0132(*this, true);
    if (tag == 0xE01) {
        // A walk of records: each step is charged, so lengths that point backwards cannot repeat it forever,
        // and it ends at the file's end, past which no record can be found.
        byte_order = 0x4949;
        seek_file(22, io::seek_origin::current);
        for (int64_t offset = 22;
             offset + 22 < int64_t{count} && uint64_t(tell_file()) < file->size() && charge_parse_work(22);) {
            // A record has 22 bytes up to the end of its length field: 4 for the identifier, 14
            // skipped and 4 for the length. The length counts its own four bytes, so 30 leaves 26
            // to skip and moves the offset by 48. Below 4, the skip turns negative.
            uint32_t record = read_u32();
            seek_file(14, io::seek_origin::current);
            int32_t skip = static_cast<int32_t>(read_u32() - 4);
            if (record == 0x76A43207)
                orientation = read_u16();
            else
                seek_file(skip, io::seek_origin::current);
            offset += int64_t{skip} + 22;
        }
    }
    if (tag == 0xE80 && count == 256 && type == 7) {
        seek_file(48, io::seek_origin::current);
        // Fixed-point scaling: a stored 1000 gives 1000 * 508 * 1.078 / 65536, about 8.36.
        camera_multipliers[0] = static_cast<float>(read_u16() * 508 * 1.078 / 0x10000);
        camera_multipliers[2] = static_cast<float>(read_u16() * 382 * 1.173 / 0x10000);
    }
    if (tag == 0xF00 && type == 7) {
        if (count == 614) {
            seek_file(176, io::seek_origin::current);
            read_two_value_balance(*this);
        } else if (count == 734 || count == 1502) {
            seek_file(148, io::seek_origin::current);
            read_two_value_balance(*this);
        }
    }
    // Matrix cells are signed with eight fraction bits, so 0xFF00 is -1.0. Going through int16_t
    // is what keeps the sign.
    if ((tag == 0x1011 && count == 9) || tag == 0x20400200)
        for (auto& row : camera_matrix)
            for (int c = 0; c < 3; ++c)
                row[c] = static_cast<float>(static_cast<int16_t>(read_u16()) / 256.0);
    if ((tag == 0x1012 || tag == 0x20400600) && count == 4)
        read_channel_black_0132(*this, false);
    // Tag 0x20400100 satisfies this rule and the next, so its two values are read one after the
    // other into slots 0 and 2.
    if (tag == 0x1017 || tag == 0x20400100)
        camera_multipliers[0] = read_u16() / 256.0f;
    if (tag == 0x1018 || tag == 0x20400100)
        camera_multipliers[2] = read_u16() / 256.0f;
    if (tag == 0x2011 && count == 2)
        read_two_value_balance(*this);
    // Accepts 0x2000, 0x2010 and so on up to 0x2070. With type 4 the value is a pointer, followed
    // here so that the 0x2020 and 0x2040 rules below start at the sub-directory. With other types
    // the data is read in place.
    if ((tag | 0x70) == 0x2070 && type == 4)
        seek_file(static_cast<uint32_t>(read_u32() + absolute_base));
    if (tag == 0x2010 && type != 7)
        raw_decoder = decoder_id::decode_olympus;
    if (tag == 0x2020)
        read_thumbnail_note(base, 257, 258);
    // The nested note gets 0x2040 as the upper half of its tags, which is how 0x20400100,
    // 0x20400200 and 0x20400600 arise.
    if (tag == 0x2040)
        read_maker_note(base, 0x2040);
    if (tag == 0xB028) {
        seek_file(static_cast<uint32_t>(read_u32() + absolute_base));
        read_thumbnail_note(base, 136, 137);
    }
    if (tag == 0x4001 && count > 500) {
        // The entry count identifies the layout and so the distance to the balance; 126 covers the
        // counts not listed. A count of 1312 to 1319 gives 164 when divided by 8 and takes the
        // longer second skip.
        int skip = count == 582 ? 50 : count == 653 ? 68 : count == 5120 ? 142 : 126;
        seek_file(skip, io::seek_origin::current);
        read_four_value_balance(*this);
        seek_file(count / 8 == 164 ? 112 : 22, io::seek_origin::current);
        for (int c : {0, 1, 3, 2})
            sraw_multipliers[c] = read_u16();
    }
    if (tag == 0xA021)
        for (int c : {0, 1, 3, 2})
            camera_multipliers[c] = static_cast<float>(read_u32());
    // Subtracts from what is already in the slots, so it relies on tag 0xA021 having filled them
    // earlier.
    if (tag == 0xA028)
        for (int c : {0, 1, 3, 2})
            camera_multipliers[c] -= static_cast<float>(read_u32());
}

// Decrypts the block saved by tag 0x97 and takes the balance from it. The serial from tag 0x1D
// must already be known. The file must stand at the start of the 0xA7 value, whose four bytes are
// combined by XOR into the second key index.
void c_tolvex_core::decode_nikon_colour_block(maker_note_values& values) {
    uint8_t ci = nikon_serial_keys[values.serial & 0xFF];
    uint8_t cj = 0;
    for (int k = 0; k < 4; ++k)
        cj = static_cast<uint8_t>(cj ^ get_byte());
    cj = nikon_count_keys[cj];
    uint8_t ck = 0x60;
    // The key stream is a running sum modulo 256: the first step adds ci * 0x60, the next ci *
    // 0x61 and so on. Each byte depends on all the steps before it, so decoding must start at the
    // block's first byte.
    for (uint8_t& b : values.colour_block) {
        cj = static_cast<uint8_t>(cj + ci * ck++);
        b ^= cj;
    }
    // One character per version from 200 to 216; the caller's range check keeps the index inside
    // the string. Version 205 reads '>', giving 14. Without its lowest bit this is the byte offset
    // of the balance, and that bit selects the channel order.
    const int d = "66666>666;6A;:;55"[values.ver97 - 200] - '0';
    const uint8_t* cell = values.colour_block + (d & ~1);
    for (int c = 0; c < 4; ++c) {
        // The bytes come from memory, so read_u16 cannot swap them, and the note's own order is
        // applied by hand.
        uint16_t v = values.note_order == 0x4949 ? static_cast<uint16_t>(cell[2 * c] | cell[2 * c + 1] << 8)
                                                 : static_cast<uint16_t>(cell[2 * c] << 8 | cell[2 * c + 1]);
        // With d even, cells 0 to 3 go to slots 0, 1, 3, 2; with d odd, to 1, 0, 2, 3.
        camera_multipliers[c ^ (c >> 1) ^ (d & 1)] = v;
    }
}

} // namespace tolvex
