// Image-directory tags that camera makers defined for themselves: white balance and geometry in the
// low tags, Sony's curve and encrypted private area, Leaf, Imacon, Sinar, Hasselblad and Kodak pointers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/core/float_bits.h"
#include "engine/core/memory.h"
#include "engine/parse/text_fields.h"
#include "engine/parse/tiff_working_values.h"

namespace tolvex {

namespace {

// Bytes from the file position to the end, or 0 past it.
uint64_t bytes_left(const c_tolvex_core& e) {
    uint64_t position = static_cast<uint64_t>(e.tell_file());
    return position < e.file->size() ? e.file->size() - position : 0;
}

} // namespace

// Returns false only for a tag it has no case for; a known tag whose value is rejected still
// returns true. Cases may leave the file position anywhere. Several of them build on fields set by
// earlier tags, so entry order matters.
bool c_tolvex_core::apply_maker_private_tag(const tiff_entry& entry, tiff_directory_values& values, int32_t base) {
    const uint32_t absolute_base = static_cast<uint32_t>(base);
    switch (entry.tag) {
    case 5:
        width = read_u16();
        break;
    case 6:
        height = read_u16();
        break;
    case 7:
        // Adds to the width that tag 5 stored, so it has to follow that tag.
        width = static_cast<uint16_t>(width + read_u16());
        break;
    case 9:
        cfa_pattern = read_u16();
        break;
    case 17:
    case 18:
        // Tag 17 goes to slot 0 and tag 18 to slot 2, with 256 meaning 1.0.
        if (entry.type == 3 && entry.count == 1)
            camera_multipliers[(entry.tag - 17) * 2] = read_u16() / 256.0f;
        break;
    case 23:
        if (entry.type == 3)
            iso_speed = read_u16();
        break;
    case 36:
    case 37:
    case 38:
        camera_multipliers[entry.tag - 36] = read_u16();
        break;
    case 39:
        // Used only when slot 0 is still empty, so it does not replace a balance found earlier.
        if (entry.count < 50 || camera_multipliers[0] != 0)
            break;
        seek_file(12, io::seek_origin::current);
        for (int c = 0; c < 3; ++c)
            camera_multipliers[c] = read_u16();
        break;
    case 46:
        // The value counts as a thumbnail only if it opens with the JPEG start marker. Those two
        // bytes are consumed by the test, hence the step back by 2 below.
        if (entry.type != 7 || get_byte() != 0xFF || get_byte() != 0xD8)
            break;
        thumbnail_offset = static_cast<uint32_t>(tell_file() - 2);
        thumbnail_length = entry.count;
        break;
    case 400:
        std::strcpy(make, "Sarnoff");
        white_level = 0xFFF;
        break;
    case 0x7010: {
        // Charged as the whole curve it may rewrite.
        if (!charge_parse_work(2 * 4096))
            break;
        // The ends are fixed and the file supplies the four knots between them. Dropping two bits
        // and masking keeps each within 0 to 4095, so 8000 becomes knot 2000 and the curve index
        // stays in range.
        uint32_t knots[6] = {0, 0, 0, 0, 0, 4095};
        for (int i = 1; i < 5; ++i)
            knots[i] = read_u16() >> 2 & 0xFFF;
        // Segment i climbs by 1 << i per step: 1, 2, 4, 8, then 16. Each entry builds on the one
        // before, so the curve continues from the existing tone_curve[0]. A segment whose end is
        // not above its start writes nothing.
        for (int i = 0; i < 5; ++i)
            for (uint32_t j = knots[i] + 1; j <= knots[i + 1]; ++j)
                tone_curve[j] = static_cast<uint16_t>(tone_curve[j - 1] + (1 << i));
        break;
    }
    case 0x7200:
        // Offset, length and key come from three separate tags and are used together by
        // read_sony_private_area.
        values.sony_offset = read_u32();
        break;
    case 0x7201:
        values.sony_length = read_u32();
        break;
    case 0x7221:
        values.sony_key = read_u32();
        break;
    case 0x7250:
        read_mrw_blocks(static_cast<uint32_t>(tell_file()));
        raw_width = 0;
        break;
    case 0x7303:
        for (int c : {1, 0, 2, 3})
            camera_multipliers[c] = read_u16();
        break;
    case 0x7313: {
        for (float& m : camera_multipliers)
            m = read_u16();
        // Brings two layouts to one order. 2000, 1024, 1024, 1500 swaps the last pair, and 1024,
        // 2000, 1500, 1024 the first; both end as 2000, 1024, 1500, 1024.
        int i = camera_multipliers[1] == 1024 && camera_multipliers[2] == 1024 ? 2 : 0;
        std::swap(camera_multipliers[i], camera_multipliers[i + 1]);
        break;
    }
    case 33424:
    case 65024:
        seek_file(static_cast<uint32_t>(read_u32() + absolute_base));
        read_kodak_directory(base);
        break;
    case 34303:
        std::strcpy(make, "Leaf");
        break;
    case 34306:
        // The file stores reciprocals, so 2048 becomes 2.0, and neighbouring slots are exchanged.
        // A zero would divide by zero, so it leaves its slot unchanged.
        for (int c = 0; c < 4; ++c)
            if (uint16_t v = read_u16())
                camera_multipliers[c ^ 1] = 4096.0f / v;
        break;
    case 34307: {
        char mark[8] = {};
        read_bytes(mark, 1, 7);
        if (std::strncmp(mark, "MATRIX", 6) != 0)
            break;
        colors = 4;
        raw_color = 0;
        const int64_t start = tell_file();
        for (auto& row : camera_to_rgb) {
            for (int c = 0; c < 4; ++c) {
                double v;
                // A number that cannot be parsed leaves its cell as it was.
                if (scan_text_real(*this, v))
                    row[c ^ 1] = static_cast<float>(v);
            }
            // Rows are scaled to a sum of 1 only when the camera's balance is in use, and a row
            // that sums to zero is left alone.
            if (!use_camera_wb)
                continue;
            float sum = row[0] + row[1] + row[2] + row[3];
            if (sum != 0)
                for (float& v : row)
                    v /= sum;
        }
        // The numbers may sit behind long runs of blanks; what was scanned is charged.
        charge_parse_work(static_cast<uint64_t>(std::max<int64_t>(tell_file() - start, 0)));
        break;
    }
    case 34310:
        read_leaf_mos(static_cast<uint32_t>(tell_file()));
        std::strcpy(make, "Leaf");
        break;
    case 37122:
        kodak_bits_per_pixel = read_u32();
        break;
    case 37400:
        raw_color = 0;
        for (auto& row : camera_to_rgb) {
            // Each row starts with a real that is not used, but it must be read to reach the three
            // that are.
            read_real(entry.type);
            for (int c = 0; c < 3; ++c)
                row[c] = static_cast<float>(read_real(entry.type));
        }
        break;
    case 46279:
        // Counts only once tag 46275 has set the length. It then skips 38 bytes to line up with
        // the layout of tag 46274.
        if (!values.imacon_length)
            break;
        seek_file(38, io::seek_origin::current);
        [[fallthrough]];
    case 46274:
        read_imacon_geometry(values);
        break;
    case 46275:
        std::strcpy(make, "Imacon");
        raw_data_offset = static_cast<uint32_t>(tell_file());
        values.imacon_length = entry.count;
        break;
    case 50454:
    case 50455: {
        // Only the bytes the file holds can be text; a count beyond them reads no further.
        uint64_t n = std::min<uint64_t>(entry.count, bytes_left(*this));
        if (n == 0 || !charge_parse_work(n))
            break;
        // The additional byte holds the terminator that strncmp, strchr and sscanf rely on.
        owned_buffer<char[]> text(static_cast<char*>(guarded_malloc(n + 1, 1)));
        if (!text)
            break;
        read_bytes(text.get(), 1, n);
        text[n] = 0;
        for (const char* line = text.get(); line;) {
            // Every matching line is parsed, so the last one decides. If fewer than three numbers
            // parse, the remaining slots keep their values.
            if (std::strncmp(line, "Neutral ", 8) == 0)
                std::sscanf(line + 8, "%f %f %f", &camera_multipliers[0], &camera_multipliers[1],
                            &camera_multipliers[2]);
            line = std::strchr(line, '\n');
            if (line)
                ++line;
        }
        break;
    }
    case 50458:
        if (!make[0])
            std::strcpy(make, "Hasselblad");
        break;
    case 50459: {
        // This directory gives its slot back, so nesting depth and the walk budget are what bound it.
        uint16_t saved_order = byte_order;
        int64_t position = tell_file();
        int32_t saved_count = tiff_ifd_count;
        byte_order = read_u16();
        read_u16();
        // The value is an embedded TIFF whose offsets count from its own start, so position serves
        // both for this seek and as the nested base.
        seek_file(position + read_u32());
        ifd_parent_tag = 50459;
        read_tiff_directory(static_cast<int32_t>(position));
        // Set after the nested read, so it overrides a white level found in there.
        white_level = 0xFFFF;
        tiff_ifd_count = saved_count;
        byte_order = saved_order;
        break;
    }
    case 50752:
        read_u16_array(canon_slices, 3);
        break;
    case 61446:
        raw_height = 0;
        raw_decoder = decoder_id::decode_packed;
        if (read_u32()) {
            decoder_flags = 24;
            cfa_pattern = 0x16161616;
        } else {
            decoder_flags = 80;
        }
        break;
    case 61454:
        for (int c : {1, 0, 2})
            camera_multipliers[c] = static_cast<float>(entry.type == 3 ? read_u16() : read_u32());
        break;
    case 64772:
        if (entry.count < 13)
            break;
        seek_file(16, io::seek_origin::current);
        // The data offset is the sum of two fields, at bytes 16 and 48 of the value.
        raw_data_offset = read_u32();
        seek_file(28, io::seek_origin::current);
        raw_data_offset += read_u32();
        raw_decoder = decoder_id::decode_packed;
        break;
    case 65026:
        if (entry.type == 2)
            read_text_line(*this, model2, sizeof model2);
        break;
    default:
        return false;
    }
    return true;
}

// Reads the geometry from fixed places relative to the current position, so the order of the reads
// matters. The result depends on imacon_length and on any cfa_pattern set before.
void c_tolvex_core::read_imacon_geometry(tiff_directory_values& values) {
    seek_file(40, io::seek_origin::current);
    raw_width = static_cast<uint16_t>(read_u32());
    raw_height = static_cast<uint16_t>(read_u32());
    // Only the low three bits count, so each margin is 0 to 7. The far margins are not stored,
    // just subtracted from the visible size.
    left_margin = static_cast<uint16_t>(read_u32() & 7);
    width = static_cast<uint16_t>(raw_width - left_margin - (read_u32() & 7));
    top_margin = static_cast<uint16_t>(read_u32() & 7);
    height = static_cast<uint16_t>(raw_height - top_margin - (read_u32() & 7));
    if (raw_width == 7262) {
        height = 5444;
        width = 7244;
        left_margin = 7;
    }
    seek_file(52, io::seek_origin::current);
    for (int c = 0; c < 3; ++c)
        camera_multipliers[c] = float_from_bits(read_u32());
    seek_file(114, io::seek_origin::current);
    // Bits 7 and up count quarter turns: 128 gives 90 degrees and 256 gives 180.
    orientation = (read_u16() >> 7) * 90;
    // Six bytes per visible pixel means three 16-bit samples each, so the image has no mosaic and
    // no margins. At 7244 by 5444 that is 236618016 bytes. The 64-bit product cannot overflow for
    // 16-bit sizes.
    if (uint64_t{width} * height * 6 == values.imacon_length) {
        // Sideways images swap their sides here, before the orientation is cleared below.
        if (orientation % 180 == 90)
            std::swap(width, height);
        raw_width = width;
        raw_height = height;
        top_margin = left_margin = 0;
        cfa_pattern = 0;
        orientation = 0;
    }
    // Needs the final size: 7244 by 5444 gives "Ixpress 39-Mp".
    std::snprintf(model, sizeof model, "Ixpress %d-Mp", static_cast<int>(uint32_t{height} * width / 1000000));
    raw_decoder = decoder_id::decode_imacon_full;
    if (cfa_pattern) {
        raw_decoder = decoder_id::decode_unpacked;
        // An odd left margin moves the first visible column by one, which calls for this other
        // pattern.
        if (left_margin & 1)
            cfa_pattern = 0x61616161;
    }
    white_level = 0xFFFF;
}

void c_tolvex_core::read_sony_private_area(const tiff_directory_values& values) {
    if (!values.sony_length)
        return;
    // Only the part of the area inside the file is read; beyond it the directory reads filler as the file would.
    uint64_t size = file->size();
    uint64_t available = values.sony_offset < size ? size - values.sony_offset : 0;
    uint64_t length = std::min<uint64_t>(values.sony_length, available);
    if (length == 0 || !charge_parse_work(length))
        return;
    // Rounded up to whole words, so a length that is not a multiple of four still fits.
    owned_buffer<uint32_t[]> words(static_cast<uint32_t*>(guarded_malloc((length + 3) / 4, 4)));
    if (!words)
        return;
    seek_file(values.sony_offset);
    read_bytes(words.get(), 1, length);
    // Works on whole words, so one to three bytes left over at the end stay as they were read.
    apply_sony_keystream(words.get(), static_cast<int>(length / 4), 1, values.sony_key);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words.get());

    // The decrypted area stands in for the file while its directory is read; offsets inside it are
    // file offsets, so the base moves them back to the area's start.
    struct file_swap {
        c_tolvex_core& e;
        std::unique_ptr<io::input_stream> saved;
        // Runs on every way out of the scope, exceptions included, so the engine gets its real
        // file back. Until the assignment below, the engine holds no stream.
        ~file_swap() { e.file = std::move(saved); }
    } swap{*this, std::move(file)};
    file = io::input_stream::from_bytes(std::vector<uint8_t>(bytes, bytes + length));
    ifd_parent_tag = 65026;
    // The base is the offset negated modulo 2^32. With the area at 50000, a pointer of 50100 plus
    // the base lands on byte 100 of the memory stream.
    read_tiff_directory(static_cast<int32_t>(0u - values.sony_offset));
}

} // namespace tolvex
