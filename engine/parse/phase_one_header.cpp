// The header of a Phase One file: a table of tagged values giving geometry, colour, the sample format
// and where the maker's correction data lives.
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/float_bits.h"

namespace tolvex {

// Checks the signature at base, follows an offset to a table of 16-byte entries and stores what
// each known tag gives. An entry's last word is either the value itself or an offset relative to
// base, depending on the tag. Decoder, white level and names are settled after the walk, when the
// format and the height are known. A failed signature returns early, with phase_one_info already
// cleared and byte_order already changed.
void c_tolvex_core::read_phase_one(uint32_t base) {
    phase_one_info = {};
    seek_file(base);
    // Only the low 16 bits are kept. A mark that repeats one letter four times, such as IIII,
    // reads the same in either order, so this works before the order is known.
    byte_order = static_cast<uint16_t>(read_u32());
    // The shift drops the low byte, so only the three letters "Raw" are compared.
    if (read_u32() >> 8 != 0x526177)
        return;
    seek_file(uint32_t(base + read_u32()));
    uint32_t entries = read_u32();
    read_u32();
    // Entries past the end of the file read as unknown tags, so the walk may stop there.
    for (uint32_t n = 0; n < entries && static_cast<uint64_t>(tell_file()) < file->size(); ++n) {
        uint32_t tag = read_u32();
        read_u32();
        uint32_t len = read_u32();
        uint32_t data = read_u32();
        // Remembered because the cases below read elsewhere in the file; the seek at the foot of
        // the loop returns here for the next entry.
        int64_t next = tell_file();
        // Done for every tag, although only some cases read from there; those holding their value
        // in data ignore the position.
        seek_file(uint32_t(base + data));
        switch (tag) {
        case 0x100:
            // Maps the low two bits to orientation codes: 0, 1, 2, 3 become 0, 6, 5, 3.
            orientation = "0653"[data & 3] - '0';
            break;
        case 0x106: {
            float romm_cam[3][3];
            for (auto& row : romm_cam)
                for (float& value : row)
                    value = float_from_bits(read_u32());
            set_romm_matrix(romm_cam);
            break;
        }
        case 0x107:
            for (int c = 0; c < 3; ++c)
                camera_multipliers[c] = float_from_bits(read_u32());
            break;
        case 0x108:
            raw_width = static_cast<uint16_t>(data);
            break;
        case 0x109:
            raw_height = static_cast<uint16_t>(data);
            break;
        case 0x10A:
            left_margin = static_cast<uint16_t>(data);
            break;
        case 0x10B:
            top_margin = static_cast<uint16_t>(data);
            break;
        case 0x10C:
            width = static_cast<uint16_t>(data);
            break;
        case 0x10D:
            height = static_cast<uint16_t>(data);
            break;
        case 0x10E:
            phase_one_info.format = data;
            break;
        case 0x10F:
            raw_data_offset = base + data;
            break;
        case 0x110:
            meta_offset = base + data;
            meta_length = len;
            break;
        case 0x112:
            // This is the file position of the entry's own data word, four bytes before the next
            // entry, and not an offset taken from that word.
            phase_one_info.key_offset = static_cast<uint32_t>(next - 4);
            break;
        case 0x210:
            // Here the word is the bit pattern of a float, not an integer or an offset.
            phase_one_info.tag_210 = float_from_bits(data);
            break;
        case 0x21A:
            phase_one_info.tag_21a = data;
            break;
        case 0x21C:
            strip_table_offset = base + data;
            break;
        case 0x21D:
            phase_one_info.black = data;
            break;
        case 0x222:
            phase_one_info.split_column = data;
            break;
        case 0x223:
            phase_one_info.black_offset = base + data;
            break;
        case 0x301: {
            // Clearing first removes the rest of any longer earlier name. The text is then cut at
            // " camera", so "X1 camera" would leave "X1".
            std::memset(model, 0, sizeof model);
            read_bytes(model, 1, 63);
            if (char* cut = std::strstr(model, " camera"))
                *cut = 0;
            break;
        }
        default:
            break;
        }
        seek_file(next);
    }
    // A table without tag 0x10E leaves format at 0 from the reset above, which selects
    // decode_phase_one.
    raw_decoder = phase_one_info.format < 3 ? decoder_id::decode_phase_one : decoder_id::decode_phase_one_compressed;
    white_level = 0xFFFF;
    std::strcpy(make, "Phase One");
    // A name that is already present wins; the raw height is only a fallback for telling models
    // apart, and an unlisted height leaves the model empty.
    if (model[0])
        return;
    switch (raw_height) {
    case 2060:
        std::strcpy(model, "LightPhase");
        break;
    case 2682:
        std::strcpy(model, "H 10");
        break;
    case 4128:
        std::strcpy(model, "H 20");
        break;
    case 5488:
        std::strcpy(model, "H 25");
        break;
    default:
        break;
    }
}

} // namespace tolvex
