// Two block chains that TIFF directories point into: Minolta's MRW blocks (sensor size, white balance,
// an inner TIFF structure) and Leaf's MOS packets (names with text or binary values, nested packets).
#include <algorithm>
#include <cstring>

#include "engine/core/float_bits.h"
#include "engine/parse/parse_bounds.h"
#include "engine/parse/text_fields.h"

namespace tolvex {

namespace {

// Indexed directly by the number in a ShootObj_back_type packet; read_leaf_mos checks the range
// against the literal 39, so the array size and that check must change together.
constexpr const char* leaf_back_names[39] = {
    "",          "DCB2",      "Volare", "Cantare",  "CMost",    "Valeo 6",  "Valeo 11",  "Valeo 22",
    "Valeo 11p", "Valeo 17",  "",       "Aptus 17", "Aptus 22", "Aptus 75", "Aptus 65",  "Aptus 54S",
    "Aptus 65S", "Aptus 75S", "AFi 5",  "AFi 6",    "AFi 7",    "",         "",          "",
    "",          "",          "",       "",         "",         "",         "",          "",
    "",          "",          "",       "",         "",         "",         "AFi-II 12",
};

// Filter layouts by the rotation of a one-plane Leaf mosaic.
constexpr uint8_t leaf_mosaics[4] = {0x94, 0x61, 0x16, 0x49};

} // namespace

// Walks the chain of tagged blocks from base up to the end given in the header. Sizes are gathered
// in locals and stored after the loop, so values that a nested TIFF structure leaves in raw_width
// and raw_height do not survive; without a PRD block both become 0.
void c_tolvex_core::read_mrw_blocks(uint32_t base) {
    tiff_nesting_level level(*this);
    if (!level.entered())
        return;
    seek_file(base);
    if (get_byte() != 0 || get_byte() != 'M' || get_byte() != 'R')
        return;
    const uint16_t saved_order = byte_order;
    // The fourth signature byte is doubled into the order mark: 'M' (0x4D) gives 0x4D4D and 'I'
    // (0x49) gives 0x4949. The caller's order is put back at the end.
    byte_order = static_cast<uint16_t>(get_byte() * 0x101);
    const int64_t end = int64_t{base} + read_u32() + 8;
    uint16_t high = 0, wide = 0;
    // Every block moves the position forward by at least its 8-byte header.
    for (int64_t block = tell_file(); block < end && charge_parse_work(8); block = tell_file()) {
        // The tag is assembled byte by byte, first byte highest, so it matches the constants below
        // in either byte order; the length after it does follow byte_order.
        uint32_t tag = 0;
        for (int i = 0; i < 4; ++i)
            tag = tag << 8 | static_cast<uint8_t>(get_byte());
        uint32_t length = read_u32();
        switch (tag) {
        case 0x505244: // PRD
            seek_file(8, io::seek_origin::current);
            high = read_u16();
            wide = read_u16();
            break;
        case 0x574247: { // WBG
            read_u32();
            // The file's four values go to slots 0, 1, 3, 2, because c ^ (c >> 1) swaps the last
            // two. For the DiMAGE A200 the extra XOR with 3 turns that into 3, 2, 0, 1. The test
            // uses whatever model holds when this block is reached.
            int i = std::strcmp(model, "DiMAGE A200") ? 0 : 3;
            for (int c = 0; c < 4; ++c)
                camera_multipliers[c ^ (c >> 1) ^ i] = read_u16();
            break;
        }
        case 0x545457: // TTW
            read_tiff_file(static_cast<int32_t>(tell_file()));
            // Assigned after the nested read so that this offset, the end of the block chain,
            // replaces one the inner directories may have set.
            raw_data_offset = static_cast<uint32_t>(end);
            break;
        default:
            break;
        }
        // Seeks from the block's start, so it does not matter how much of the block a case
        // consumed or where a nested reader left the position.
        seek_file(block + length + 8);
    }
    raw_height = high;
    raw_width = wide;
    byte_order = saved_order;
}

// Reads packets one after another and calls itself on the payload of each, since a payload may
// itself be a packet chain; one that does not begin with the signature ends that call at once. The
// words are read in the byte_order the caller has set. Orientation and the other members are
// shared by all levels, while planes and rotation_index belong to one level.
void c_tolvex_core::read_leaf_mos(uint32_t offset) {
    tiff_nesting_level level(*this);
    if (!level.entered())
        return;
    int planes = 0, rotation_index = 0;
    // A packet header is 52 bytes: signature 4, skipped word 4, name 40, size 4. The charge also
    // ends chains whose sizes lead back to earlier offsets.
    while (charge_parse_work(52)) {
        seek_file(offset);
        if (read_u32() != 0x504B5453) // "PKTS"
            break;
        read_u32();
        // One byte more than the 40 read, so a name that fills its field is still terminated for
        // strcmp.
        char name[41] = {};
        read_bytes(name, 1, 40);
        uint32_t size = read_u32();
        const uint32_t from = static_cast<uint32_t>(tell_file());
        int i;
        if (!std::strcmp(name, "JPEG_preview_data")) {
            thumbnail_offset = from;
            thumbnail_length = size;
        } else if (!std::strcmp(name, "icc_camera_profile")) {
            profile_offset = from;
            profile_length = size;
        } else if (!std::strcmp(name, "ShootObj_back_type")) {
            if (scan_text_integer(*this, i) && i >= 0 && i < 39)
                std::strcpy(model, leaf_back_names[i]);
        } else if (!std::strcmp(name, "icc_camera_to_tone_matrix")) {
            float romm[3][3];
            for (auto& row : romm)
                for (float& v : row)
                    v = float_from_bits(read_u32());
            set_romm_matrix(romm);
        } else if (!std::strcmp(name, "CaptProf_color_matrix")) {
            // Starts at zero because a number that fails to scan leaves its cell untouched.
            float romm[3][3] = {};
            for (auto& row : romm)
                for (float& v : row) {
                    double d;
                    if (scan_text_real(*this, d))
                        v = static_cast<float>(d);
                }
            set_romm_matrix(romm);
        } else if (!std::strcmp(name, "CaptProf_number_of_planes")) {
            if (scan_text_integer(*this, i))
                planes = i;
        } else if (!std::strcmp(name, "CaptProf_raw_data_rotation")) {
            if (scan_text_integer(*this, i))
                orientation = i;
        } else if (!std::strcmp(name, "CaptProf_mosaic_pattern")) {
            // The position of the value 1 among four numbers gives the rotation: positions 0, 1,
            // 2, 3 map to 0, 1, 3, 2. With several ones the last decides.
            for (int c = 0; c < 4; ++c)
                if (scan_text_integer(*this, i) && i == 1)
                    rotation_index = c ^ (c >> 1);
        } else if (!std::strcmp(name, "ImgProf_rotation_angle")) {
            // The new angle is taken relative to the rotation read earlier: after 90, an angle of
            // 270 leaves 180. The unsigned subtraction keeps extreme file values from overflowing
            // a signed integer.
            if (scan_text_integer(*this, i))
                orientation = static_cast<int32_t>(static_cast<uint32_t>(i) - static_cast<uint32_t>(orientation));
        } else if (!std::strcmp(name, "NeutObj_neutrals") && camera_multipliers[0] == 0) {
            // Multipliers are the first number over each of the other three, so 1000 500 1000 800
            // gives 2, 1 and 1.25. Multipliers already present are kept, as the branch requires
            // the first to be 0.
            int neutral[4];
            if (scan_text_integers(*this, neutral, 4) == 4)
                for (int c = 0; c < 3; ++c)
                    camera_multipliers[c] = static_cast<float>(neutral[0]) / static_cast<float>(neutral[c + 1]);
        } else if (!std::memcmp(name, "Rows_data", 10)) {
            decoder_flags = read_u32();
        }
        // Text values may have been scanned past their packet; what was walked is charged.
        charge_parse_work(static_cast<uint64_t>(std::max<int64_t>(tell_file() - from, 0)));
        // The recursion moves the file position, which is why the loop seeks to offset at the
        // start of every round.
        read_leaf_mos(from);
        offset = from + size;
    }
    // Evaluated after the whole chain, as the rotation and mosaic packets may come in any order.
    // With orientation 90 and rotation_index 2 the index is 3, and 0x49 is repeated into
    // 0x49494949. A plane count other than 1 clears the pattern; without a count it is left alone.
    if (planes)
        cfa_pattern = planes == 1 ? 0x01010101u * leaf_mosaics[(orientation / 90 + rotation_index) & 3] : 0;
}

} // namespace tolvex
