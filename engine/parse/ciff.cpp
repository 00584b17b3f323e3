// Canon's CIFF container: a heap of typed records, some of them heaps themselves, holding the camera
// names, exposure data, white balance and the location of the preview.
#include <cmath>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/float_bits.h"
#include "engine/parse/text_fields.h"

namespace tolvex {

namespace {

// Real files nest three deep; anything deeper, or more records than this in one file, is not a camera's.
constexpr int max_ciff_depth = 8;
constexpr uint32_t max_ciff_records = 4096;

// The white-balance index selects a digit of one of these strings; an index outside the string selects nothing.
int wb_digit(const char* digits, int wbi) {
    if (wbi < 0 || wbi >= static_cast<int>(std::strlen(digits)))
        return -1;
    return digits[wbi] - '0';
}

} // namespace

// A heap's last four bytes give the offset of its directory, counted from the heap's start: a
// record count, then ten-byte entries of type, length and data offset. Nested heaps are walked by
// recursion, with the depth and record counters shared between levels.
void c_tolvex_core::read_ciff_heap(uint32_t offset, uint32_t length) {
    // Reset at the outermost call alone, so the record limit covers the whole tree.
    if (ciff_depth == 0)
        ciff_records_walked = 0;
    if (ciff_depth >= max_ciff_depth)
        return;
    ++ciff_depth;
    // Set by record 0x102A and local to this heap, so records that select by it must come after
    // that one in the same directory.
    int wbi = -1;
    uint16_t key[2] = {0x0410, 0x45F3};

    seek_file(uint32_t(offset + length - 4));
    seek_file(uint32_t(offset + read_u32()));
    uint16_t count = read_u16();
    if (count > 100) {
        // Without this the depth would not return to zero: the record counter would stop resetting
        // and later walks would reach the depth limit.
        --ciff_depth;
        return;
    }
    while (count-- && ciff_records_walked++ < max_ciff_records) {
        uint16_t type = read_u16();
        uint32_t len = read_u32();
        // The next entry lies behind the four offset bytes still unread; reading the data or a
        // nested heap moves the position away.
        int64_t next = tell_file() + 4;
        seek_file(uint32_t(offset + read_u32()));
        // True for high bytes 0x28 and 0x30: 0x28 + 8 = 0x30 becomes 0x38 with bit 3 set, and 0x30
        // + 8 is 0x38 already.
        if ((((type >> 8) + 8) | 8) == 0x38)
            read_ciff_heap(static_cast<uint32_t>(tell_file()), len);
        switch (type) {
        case 0x0032:
            if (len == 768) {
                seek_file(72, io::seek_origin::current);
                for (int c = 0; c < 4; ++c) {
                    uint16_t v = read_u16();
                    if (v)
                        camera_multipliers[c ^ (c >> 1)] = 1024.0f / v;
                }
                // No reading gives -1, so it marks index 0; being non-zero, it also keeps the
                // other form of this record from replacing the balance.
                if (wbi == 0)
                    camera_multipliers[0] = -1;
            } else if (camera_multipliers[0] == 0) {
                int c;
                // A first word equal to key[0] means the values are XORed with the alternating
                // keys. Otherwise the keys become zero, and XOR changes nothing.
                if (read_u16() == key[0]) {
                    c = wb_digit(std::strstr(model, "Pro1") ? "012346000000000000" : "01345:000000006008", wbi);
                    if (c >= 0)
                        c += 2;
                } else {
                    c = wb_digit("023457000000006000", wbi);
                    key[0] = key[1] = 0;
                }
                if (c >= 0) {
                    // Sets lie 8 bytes apart. Index 5 outside the Pro1 case gives ':', which is 10
                    // because the colon follows 9 in ASCII; plus 2 makes 12, so 78 + 96 = 174
                    // bytes are skipped.
                    seek_file(78 + 8 * c, io::seek_origin::current);
                    for (int k = 0; k < 4; ++k)
                        camera_multipliers[k ^ (k >> 1) ^ 1] = read_u16() ^ key[k & 1];
                    if (wbi == 0)
                        camera_multipliers[0] = -1;
                }
            }
            break;
        case 0x080A:
            read_fixed_text(*this, make, sizeof make);
            seek_file(static_cast<int64_t>(std::strlen(make)) - 63, io::seek_origin::current);
            read_fixed_text(*this, model, sizeof model);
            break;
        case 0x0810:
            read_fixed_text(*this, artist, sizeof artist);
            break;
        case 0x102A: {
            read_u32();
            // The exponents are fractional in real files (aperture 116/64), so they divide as reals.
            double iso_exponent = read_u16() / 32.0 - 4;
            // A stored 160 gives 160 / 32 - 4 = 1, so ISO 100. Past the bounds here and below the
            // old value stays; 2^128 would not fit a float.
            if (iso_exponent < 16)
                iso_speed = static_cast<float>(50 * std::pow(2.0, iso_exponent));
            read_u16();
            double aperture_exponent = static_cast<int16_t>(read_u16()) / 64.0;
            if (aperture_exponent < 128)
                aperture = static_cast<float>(std::pow(2.0, aperture_exponent));
            double shutter_exponent = -static_cast<int16_t>(read_u16()) / 32.0;
            if (shutter_exponent < 128)
                shutter = static_cast<float>(std::pow(2.0, shutter_exponent));
            read_u16();
            wbi = read_u16();
            if (wbi > 17)
                wbi = 0;
            seek_file(32, io::seek_origin::current);
            if (shutter > 1e6)
                shutter = read_u16() / 10.0f;
            break;
        }
        case 0x102C:
            if (read_u16() > 512) {
                seek_file(118, io::seek_origin::current);
                for (int i : {2, 3, 0, 1})
                    camera_multipliers[i] = read_u16();
            } else {
                seek_file(98, io::seek_origin::current);
                for (int i : {1, 0, 2, 3})
                    camera_multipliers[i] = read_u16();
            }
            break;
        case 0x1030:
            // Mask bits 6, 15 and 16 are set. The sign test comes first because a shift by a
            // negative count is undefined.
            if (wbi >= 0 && (0x18040 >> wbi & 1))
                read_ciff_white_block();
            break;
        case 0x1031:
            read_u16();
            raw_width = read_u16();
            raw_height = read_u16();
            break;
        case 0x10A9:
            if (len > 66) {
                int digit = wb_digit("0134567028", wbi);
                if (digit >= 0) {
                    // The translated index stays in force for the rest of this heap. Index 2
                    // becomes 3 and skips 2 + 24 = 26 bytes.
                    wbi = digit;
                    seek_file(2 + 8 * wbi, io::seek_origin::current);
                    for (int i : {0, 1, 3, 2})
                        camera_multipliers[i] = read_u16();
                }
            }
            break;
        case 0x180E:
            timestamp = read_u32();
            break;
        case 0x1810:
            seek_file(12, io::seek_origin::current);
            orientation = static_cast<int32_t>(read_u32());
            break;
        case 0x1818: {
            read_u32();
            float e = -float_from_bits(read_u32());
            if (e < 128)
                shutter = static_cast<float>(std::pow(2.0, e));
            float a = float_from_bits(read_u32()) / 2;
            if (a < 128)
                aperture = static_cast<float>(std::pow(2.0, a));
            break;
        }
        case 0x1835:
            compression = static_cast<int32_t>(read_u32());
            break;
        case 0x2007:
            thumbnail_offset = static_cast<uint32_t>(tell_file());
            thumbnail_length = len;
            break;
        case 0x5029:
            // The length field itself holds the value. Its upper half is in 32nds when the lower
            // half is 2: 0x07000002 gives 1792 / 32 = 56.
            focal_length = static_cast<float>(len >> 16);
            if ((len & 0xFFFF) == 2)
                focal_length /= 32;
            break;
        case 0x580E:
            timestamp = len;
            break;
        case 0x5813:
            flash_used = float_from_bits(len);
            break;
        case 0x5814:
            exposure_value = float_from_bits(len);
            break;
        case 0x5817:
            image_number = len;
            break;
        case 0x5834:
            unique_id = len;
            break;
        default:
            break;
        }
        seek_file(next);
    }
    --ciff_depth;
}

// Unpacks bit fields, highest bits first, from 16-bit words XORed with two alternating keys. The
// header is checked before anything is written, so a rejected block leaves white_block unchanged.
void c_tolvex_core::read_ciff_white_block() {
    static const uint16_t key[2] = {0x0410, 0x45F3};
    read_u16();
    if (read_u32() != 0x80008 || read_u32() == 0)
        return;
    unsigned bits = read_u16();
    if (bits != 10 && bits != 12)
        return;
    uint32_t buffer = 0;
    unsigned held = 0;
    unsigned words = 0;
    for (auto& row : white_block)
        for (uint16_t& entry : row) {
            // One word suffices because a field has at most 12 bits: with 10, 16 held bits drop to
            // 6, then refill to 22. At most 11 + 16 = 27 are held, which fits the buffer.
            if (held < bits) {
                buffer = buffer << 16 | (read_u16() ^ key[words++ & 1]);
                held += 16;
            }
            held -= bits;
            entry = static_cast<uint16_t>(buffer >> held & ((1u << bits) - 1));
        }
}

} // namespace tolvex
