// One image file directory: the entry loop, the baseline tags and the pointers to nested directories.
// DNG tags and the camera makers' private tags have their own files; unknown tags have no effect.
#include <cstring>

#include "engine/parse/parse_bounds.h"
#include "engine/parse/text_fields.h"
#include "engine/parse/tiff_working_values.h"

namespace tolvex {

namespace {

// Orientation tag value (low three bits) to flip code.
constexpr int32_t flip_of_orientation[8] = {5, 0, 1, 3, 2, 4, 6, 7};

// Files written by these converters carry processed images, not the camera's samples.
bool written_by_converter(const char* software) {
    // Only the start is compared, so "Adobe Photoshop" matches whatever version text follows,
    // while a string with "Adobe" further in does not.
    for (const char* prefix : {"Adobe", "pirnu", "Bibble", "UFRaw", "Nikon Scan"})
        if (std::strncmp(software, prefix, std::strlen(prefix)) == 0)
            return true;
    return std::strcmp(software, "Digital Photo Professional") == 0;
}

} // namespace

// Returns 0 once the entries have been walked and 1 when the directory is refused: no slot left,
// nesting too deep, or more than 512 entries. Callers that loop over directories stop on 1.
int c_tolvex_core::read_tiff_directory(int32_t base) {
    if (tiff_ifd_count >= 10)
        return 1;
    tiff_nesting_level level(*this);
    if (!level.entered())
        return 1;
    tiff_directory_values values;
    // The slot is taken before any entry is read, so directories nested in this one get later
    // slots, and one refused for its entry count still uses its slot up.
    values.slot = tiff_ifd_count++;
    store_ifd_record(static_cast<uint32_t>(ifd_parent_tag), base, tell_file());
    // Cleared once recorded, so that directories read after this one do not inherit the parent
    // tag.
    ifd_parent_tag = 0;
    uint16_t count = read_u16();
    if (count > 512)
        return 1;
    while (count-- && next_entry_readable(*this)) {
        tiff_entry entry = read_entry_header(base);
        apply_tiff_tag(entry, values, base);
        // Handlers may leave the file anywhere, even inside another directory, so the walk always
        // resumes from the position saved with the entry header.
        seek_file(entry.next);
    }
    read_sony_private_area(values);
    finish_directory_colour(values);
    return 0;
}

// On entry the file stands at the tag's value, whether it sits in the entry or behind an offset,
// because read_entry_header has already followed the offset.
void c_tolvex_core::apply_tiff_tag(const tiff_entry& entry, tiff_directory_values& values, int32_t base) {
    const uint32_t absolute_base = static_cast<uint32_t>(base);
    switch (entry.tag) {
    case 2:
    case 256:
    case 61441:
        // A 16-bit value fills only the first two bytes of its field: in big-endian order 3872
        // (0x0F20) read as 32 bits would come out as 0x0F200000.
        values.record(*this).width = static_cast<int32_t>(entry.type == 3 ? read_u16() : read_u32());
        break;
    case 3:
    case 257:
    case 61442:
        values.record(*this).height = static_cast<int32_t>(entry.type == 3 ? read_u16() : read_u32());
        break;
    case 258:
    case 61443:
        // The tag holds one depth per sample, so its count gives the samples (3 values, 3
        // samples); only the first depth is read and stands for them all.
        values.record(*this).samples = static_cast<int32_t>(entry.count & 7);
        values.record(*this).bits_per_sample = static_cast<int32_t>(read_uint(entry.type));
        break;
    case 259:
        values.record(*this).compression = static_cast<int32_t>(read_uint(entry.type));
        break;
    case 262:
        values.record(*this).photometric = read_u16();
        break;
    case 270:
        read_fixed_text(*this, description, sizeof description);
        break;
    case 271:
        read_text_line(*this, make, sizeof make);
        break;
    case 272:
        read_text_line(*this, model, sizeof model);
        break;
    case 280:
        if (entry.type != 4)
            break;
        raw_decoder = decoder_id::decode_panasonic;
        decoder_flags = 0x2008;
        [[fallthrough]];
    case 273:
    case 513:
    case 61447: {
        tiff_directory& record = values.record(*this);
        record.data_offset = static_cast<int32_t>(read_u32() + absolute_base);
        // Without a depth so far, the data may be a JPEG whose header supplies size and depth. An
        // offset that turned negative in the signed field is not probed.
        if (!record.bits_per_sample && record.data_offset > 0)
            probe_embedded_jpeg(record);
        break;
    }
    case 274:
        // Value 1 gives flip 0 and 3 gives 3; 8 masks to index 0 and gives 5.
        values.record(*this).orientation = flip_of_orientation[read_u16() & 7];
        break;
    case 277:
        values.record(*this).samples = static_cast<int32_t>(read_uint(entry.type) & 7);
        break;
    case 279:
    case 514:
    case 61448:
        values.record(*this).byte_count = static_cast<int32_t>(read_u32());
        break;
    case 291:
    case 50712:
        load_linear_table(entry.count);
        break;
    case 11:
    case 305: {
        char software[64] = {};
        read_text_line(*this, software, sizeof software);
        if (written_by_converter(software)) {
            raw_image_count = 0;
            converter_output = true;
        }
        break;
    }
    case 306:
        read_timestamp(0);
        break;
    case 315:
        read_fixed_text(*this, artist, sizeof artist);
        break;
    case 322:
        values.record(*this).tile_width = static_cast<int32_t>(read_uint(entry.type));
        break;
    case 323:
        values.record(*this).tile_length = static_cast<int32_t>(read_uint(entry.type));
        break;
    case 324:
        values.record(*this).data_offset =
            static_cast<int32_t>(entry.count > 1 ? static_cast<uint32_t>(tell_file()) : read_u32());
        if (entry.count == 4) {
            raw_decoder = decoder_id::decode_sinar_4shot;
            raw_image_count = 5;
        }
        break;
    case 330:
        // This relies on the model and width having been read from earlier entries.
        if (std::strcmp(model, "DSLR-A100") == 0 && values.record(*this).width == 3872) {
            raw_decoder = decoder_id::decode_sony_arw;
            raw_data_offset = read_u32() + absolute_base;
            // Later tags of this directory now go to the next record and leave the one filled so
            // far untouched.
            ++values.slot;
            break;
        }
        // Each sub-directory takes a slot, so the loop ends at the latest when the table is full.
        for (uint32_t i = 0; i < entry.count; ++i) {
            int64_t position = tell_file();
            seek_file(static_cast<uint32_t>(read_u32() + absolute_base));
            // Set anew on each pass because read_tiff_directory clears it.
            ifd_parent_tag = 330;
            if (read_tiff_directory(base))
                break;
            seek_file(position + 4);
        }
        break;
    case 33405:
        read_text_line(*this, model2, sizeof model2);
        break;
    case 33434:
        shutter = static_cast<float>(read_real(entry.type));
        break;
    case 33437:
        aperture = static_cast<float>(read_real(entry.type));
        break;
    case 34665:
        seek_file(static_cast<uint32_t>(read_u32() + absolute_base));
        read_exif_directory(base);
        break;
    case 34675:
    case 50831:
        // Only the profile's place and length are noted; its bytes are not read here.
        profile_offset = static_cast<uint32_t>(tell_file());
        profile_length = entry.count;
        break;
    case 34853:
        seek_file(static_cast<uint32_t>(read_u32() + absolute_base));
        read_gps_directory(base);
        break;
    case 37386:
        focal_length = static_cast<float>(read_real(entry.type));
        break;
    case 37393:
        image_number = read_uint(entry.type);
        break;
    case 61440:
        // The nested directory begins at the value position itself, so no pointer is read first,
        // unlike tag 330.
        read_tiff_directory(base);
        break;
    default:
        if (!apply_dng_tag(entry, values, base))
            apply_maker_private_tag(entry, values, base);
        break;
    }
}

} // namespace tolvex
