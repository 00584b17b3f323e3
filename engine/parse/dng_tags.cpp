// The DNG tags and the colour-filter description: CFA pattern and plane colours, black and white levels,
// the colour matrices with calibration and balance, and their combination at the end of a directory.
#include <bit>
#include <cstring>

#include "engine/core/numeric_conversions.h"
#include "engine/parse/tiff_working_values.h"

namespace tolvex {

namespace {

constexpr double d65_white[3] = {0.950456, 1, 1.088754};

// Bytes one read_real of the type consumes.
uint64_t real_value_size(uint16_t type) {
    switch (type) {
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 1;
    }
}

} // namespace

// Expects the file to stand at the tag's values and returns false only for a tag with no case
// here, so a tag that is read but ignored still counts as handled. The colour count is taken once,
// before the tag can change it.
bool c_tolvex_core::apply_dng_tag(const tiff_entry& entry, tiff_directory_values& values, int32_t base) {
    const int n = colour_count(*this);
    switch (entry.tag) {
    case 33422:
    case 64777:
        read_cfa_pattern(entry, values);
        break;
    case 50706: {
        uint32_t version = 0;
        for (int i = 0; i < 4; ++i)
            version = (version << 8) + static_cast<uint32_t>(get_byte());
        dng_version = version;
        if (!make[0])
            std::strcpy(make, "DNG");
        raw_image_count = 1;
        break;
    }
    case 50710: {
        int planes = entry.count < 4 ? static_cast<int>(entry.count) : 4;
        colors = planes;
        for (int c = 0; c < planes; ++c)
            values.plane_colours[c] = static_cast<uint8_t>(get_byte());
        // The pattern is packed again because the CFA tag may have been read before these plane
        // colours were known.
        apply_cfa_mapping(values);
        break;
    }
    case 50711:
        if (read_u16() == 2) {
            fuji_diagonal_width = 1;
            cfa_pattern = 0x49494949;
        }
        break;
    case 50713:
        values.repeat_rows = read_u16();
        values.repeat_columns = read_u16();
        break;
    case 61450:
        values.repeat_rows = values.repeat_columns = 2;
        [[fallthrough]];
    case 50714:
        read_black_level(entry, values);
        break;
    case 50715:
    case 50716: {
        // Values that lie past the end of the file cannot be meant, and a count in the billions would
        // only read filler: such a tag has no effect.
        uint64_t bytes = uint64_t{entry.count} * real_value_size(entry.type);
        if (uint64_t(tell_file()) + bytes > file->size() || !charge_parse_work(bytes))
            break;
        double sum = 0;
        for (uint32_t i = 0; i < entry.count; ++i)
            sum += read_real(entry.type);
        // The mean is added to the black level and rounded: 512 with values 1 and 2 gives 512 +
        // 1.5 + 0.5 = 514. Tag 50714 has to come before, since it overwrites the level.
        black_level = truncate_to_u32(black_level + sum / entry.count + 0.5);
        break;
    }
    case 50717:
        white_level = read_uint(entry.type);
        break;
    case 50718: {
        pixel_aspect = read_real(entry.type);
        double d = read_real(entry.type);
        if (d != 0)
            pixel_aspect /= d;
        break;
    }
    case 50721:
        // The first matrix yields to one already read, while 50722 overwrites, so the second
        // matrix wins in either order.
        if (values.matrix_read)
            break;
        [[fallthrough]];
    case 50722:
        for (int c = 0; c < n; ++c)
            for (double& v : values.colour_matrix[c])
                v = read_real(entry.type);
        values.matrix_read = true;
        break;
    case 50723:
    case 50724:
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < n; ++c)
                values.calibration[i][c] = read_real(entry.type);
        break;
    case 50727:
        for (int c = 0; c < n; ++c)
            values.analog_balance[c] = read_real(entry.type);
        break;
    case 50728:
        for (int c = 0; c < n; ++c)
            values.as_shot_neutral[c] = read_real(entry.type);
        break;
    case 50729:
        values.white_point[0] = read_real(entry.type);
        values.white_point[1] = read_real(entry.type);
        // The third coordinate follows from x + y + z = 1. Dividing by D65 turns D65 itself,
        // 0.3127 and 0.3290, into three nearly equal factors of 0.329, which favour no column.
        values.white_point[2] = 1 - values.white_point[0] - values.white_point[1];
        for (int c = 0; c < 3; ++c)
            values.white_point[c] /= d65_white[c];
        break;
    case 50740:
        if (dng_version)
            break;
        {
            // Kept in a variable because the block walk moves the file position and the directory
            // is read from the same place.
            uint32_t position = read_u32() + static_cast<uint32_t>(base);
            read_mrw_blocks(position);
            seek_file(position);
            ifd_parent_tag = 50740;
            read_tiff_directory(base);
        }
        break;
    case 50829:
        top_margin = static_cast<uint16_t>(read_uint(entry.type));
        left_margin = static_cast<uint16_t>(read_uint(entry.type));
        // The values come as top, left, bottom, right, so the margins are read first: 16, 32,
        // 4016, 6032 gives 4000 rows of 6000 columns.
        height = static_cast<uint16_t>(read_uint(entry.type) - top_margin);
        width = static_cast<uint16_t>(read_uint(entry.type) - left_margin);
        break;
    case 50830:
        for (uint32_t i = 0; i < entry.count && i < 32; ++i)
            masked_areas[i / 4][i % 4] = static_cast<int32_t>(read_uint(entry.type));
        black_level = 0;
        break;
    case 51009:
        meta_offset = static_cast<uint32_t>(tell_file());
        break;
    default:
        return false;
    }
    return true;
}

void c_tolvex_core::read_cfa_pattern(const tiff_entry& entry, tiff_directory_values& values) {
    int length = entry.count < 16 ? static_cast<int>(entry.count) : 16;
    values.cfa_length = length;
    uint32_t present = 0;
    for (int i = 0; i < length; ++i) {
        values.cfa_bytes[i] = static_cast<uint8_t>(get_byte());
        // Repeated colours set the same bit, so 0, 1, 1, 2 counts as three. The mask keeps the
        // shift below 32.
        present |= 1u << (values.cfa_bytes[i] & 31);
    }
    // More than four colours do not fit the engine's tables; the first four count.
    colors = std::popcount(present) < 4 ? std::popcount(present) : 4;
    // Bits 3, 4 and 5 are cyan, magenta and yellow; 0x3A adds green, bit 1. Other sets keep the
    // plane colours already given.
    if (present == 0x38) {
        values.plane_colours[0] = 3;
        values.plane_colours[1] = 4;
        values.plane_colours[2] = 5;
    } else if (present == 0x3A) {
        values.plane_colours[0] = 5;
        values.plane_colours[1] = 3;
        values.plane_colours[2] = 4;
        values.plane_colours[3] = 1;
    }
    apply_cfa_mapping(values);
}

void c_tolvex_core::apply_cfa_mapping(tiff_directory_values& values) {
    // Filter codes that no plane names stay 0 and so count as the first colour.
    uint8_t colour_of[256] = {};
    const int n = colour_count(*this);
    for (int c = 0; c < n; ++c)
        colour_of[values.plane_colours[c]] = static_cast<uint8_t>(c);
    color_letters[n] = 0;
    const int length = values.cfa_length > 0 ? values.cfa_length : 16;
    // Sixteen cells of two bits push the old pattern out. Going downwards puts cell 0 lowest, and
    // short patterns repeat: colours 0, 1, 1, 2 give 0x94949494.
    for (int i = 15; i >= 0; --i)
        cfa_pattern = cfa_pattern << 2 | colour_of[values.cfa_bytes[i % length]];
}

void c_tolvex_core::read_black_level(const tiff_entry& entry, const tiff_directory_values& values) {
    black_level = truncate_to_u32(read_real(entry.type));
    if (cfa_pattern == 0 || cfa_pattern == 0xFFFFFFFF)
        return;
    const bool two_columns = values.repeat_columns == 2, two_rows = values.repeat_rows == 2;
    uint32_t d[4];
    d[0] = black_level;
    // Values come row by row. One row of two columns, 100 and 110, fills the cells with 100, 110,
    // 100, 110.
    d[1] = two_columns ? truncate_to_u32(read_real(entry.type)) : d[0];
    d[2] = two_rows ? truncate_to_u32(read_real(entry.type)) : d[0];
    // The fourth cell lies in the second row: with two rows of one column it repeats the second row's value.
    d[3] = two_columns && two_rows ? truncate_to_u32(read_real(entry.type)) : two_rows ? d[2] : d[1];
    // Gives the second green its own number 3, so both greens can have separate levels: 0x94949494
    // becomes 0xB4B4B4B4, and the cells read 0, 1, 3, 2.
    if (colors == 3)
        cfa_pattern |= ((cfa_pattern >> 2 & 0x22222222) | (cfa_pattern << 2 & 0x88888888)) & cfa_pattern << 1;
    for (int c = 0; c < 4; ++c)
        channel_black[cfa_pattern >> 2 * c & 3] = d[c];
    black_level = 0;
}

// Has to run once per directory, after its tags: the balance is multiplied into calibration in
// place, so a second call on the same values would apply it twice.
void c_tolvex_core::finish_directory_colour(tiff_directory_values& values) {
    const int n = colour_count(*this);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < n; ++c)
            values.calibration[i][c] *= values.analog_balance[i];
    if (values.matrix_read) {
        double camera_xyz[4][3] = {};
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < n; ++j)
                    camera_xyz[c][i] += values.calibration[c][j] * values.colour_matrix[j][i] * values.white_point[i];
        camera_xyz_to_rgb(camera_xyz);
    }
    if (values.as_shot_neutral[0] != 0) {
        // Cleared first so that with three colours no old fourth value remains. A non-zero neutral
        // then gives its reciprocal: 0.5 becomes 2.
        camera_multipliers[3] = 0;
        for (int c = 0; c < n; ++c)
            if (values.as_shot_neutral[c] != 0)
                camera_multipliers[c] = static_cast<float>(1 / values.as_shot_neutral[c]);
    }
    // With a matrix, camera_xyz_to_rgb has already set these multipliers from the calibrated rows,
    // so only the case without one divides by the diagonal.
    if (!values.matrix_read)
        for (int c = 0; c < n; ++c)
            if (values.calibration[c][c] != 0)
                scale_multipliers[c] = static_cast<float>(scale_multipliers[c] / values.calibration[c][c]);
}

} // namespace tolvex
