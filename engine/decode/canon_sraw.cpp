// Canon's reduced-resolution files: lossless-JPEG blocks of two or four luma samples and one Cb and Cr,
// laid out in column slices, turned into full-colour pixels of the working image.
#include <algorithm>
#include <cctype>

#include "engine/core/engine.h"

namespace tolvex {

namespace {

// The firmware version of text such as "Firmware Version 1.0.7" as 1000007; parts that are not there
// count as 0.
int64_t firmware_version(const char* text, size_t capacity) {
    size_t i = 0;
    while (i < capacity && text[i] && !std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    int64_t part[3] = {};
    for (int k = 0; k < 3; ++k) {
        if (i >= capacity || !std::isdigit(static_cast<unsigned char>(text[i])))
            break;
        for (; i < capacity && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            part[k] = std::min<int64_t>(part[k] * 10 + (text[i] - '0'), 1'000'000'000);
        if (k < 2 && !(i < capacity && text[i] == '.'))
            break;
        ++i;
    }
    return (part[0] * 1000 + part[1]) * 1000 + part[2];
}

} // namespace

void c_tolvex_core::decode_canon_sraw() {
    ljpeg_descriptor d;
    begin_data_units(1);
    if (!read_ljpeg_header(d, 0))
        return;
    d.line_width /= 2;
    const int comps = d.components;
    const int64_t jwide = int64_t{d.line_width} * comps;
    const int row_step = comps / 2 - 1;
    // Without blocks (row_step 0) or a line to take them from there is nothing this layout can read.
    if (!image || jwide == 0 || row_step < 1)
        return;
    begin_data_units(static_cast<uint64_t>(std::max(d.line_count, 0)));
    working_pixel* pixels = image.get();
    auto pixel = [&](int64_t row, int64_t col) -> uint16_t* {
        return row < height && col < width ? pixels[row * width + col] : nullptr;
    };

    const uint16_t* rp = nullptr;
    int64_t jrow = 0, jcol = 0, ecol = 0;
    for (int slice = 0; slice <= canon_slices[0]; ++slice) {
        int64_t scol = ecol;
        ecol += canon_slices[1] * 2 / comps;
        if (!canon_slices[0] || ecol > int64_t{raw_width} - 1)
            ecol = raw_width & ~1;
        // Slices start further right each time: once one starts beyond the picture, no block lands.
        if (scol >= width)
            break;
        for (int64_t row = 0; row < height && scol < ecol; row += row_step)
            for (int64_t col = scol; col < ecol; col += 2, jcol += comps) {
                if ((jcol %= jwide) == 0)
                    rp = decode_ljpeg_row(static_cast<int>(jrow++), d);
                if (col >= width)
                    continue;
                for (int c = 0; c < comps - 2; ++c)
                    if (uint16_t* p = pixel(row + c / 2, col + (c & 1)))
                        p[0] = rp[jcol + c];
                uint16_t* p = pixels[row * width + col];
                p[1] = static_cast<uint16_t>(rp[jcol + comps - 2] - 0x4000);
                p[2] = static_cast<uint16_t>(rp[jcol + comps - 1] - 0x4000);
            }
    }

    int64_t version = firmware_version(model2, sizeof model2);
    int hue = (d.subsampling + 1) * 4;
    if (unique_id >= 0x80000281u || (unique_id == 0x80000218u && version > 1000006))
        hue = d.subsampling * 2;

    // Chroma of the sites no block carried: the rows between 2 x 2 blocks from above and below, every
    // second column from its neighbours.
    auto s16 = [](uint16_t v) { return static_cast<int32_t>(static_cast<int16_t>(v)); };
    for (int64_t row = 0; row < height; ++row) {
        working_pixel* line = pixels + row * width;
        if (row & (d.subsampling >> 1))
            for (int64_t col = 0; col < width; col += 2)
                for (int c = 1; c < 3; ++c)
                    line[col][c] =
                        row == height - 1
                            ? line[col - width][c]
                            : static_cast<uint16_t>((s16(line[col - width][c]) + s16(line[col + width][c]) + 1) >> 1);
        for (int64_t col = 1; col < width; col += 2)
            for (int c = 1; c < 3; ++c)
                line[col][c] = col == width - 1
                                   ? line[col - 1][c]
                                   : static_cast<uint16_t>((s16(line[col - 1][c]) + s16(line[col + 1][c]) + 1) >> 1);
    }

    const bool newer = unique_id == 0x80000218u || unique_id == 0x80000250u || unique_id == 0x80000261u ||
                       unique_id == 0x80000281u || unique_id == 0x80000287u;
    for (int64_t i = 0, n = int64_t{height} * width; i < n; ++i) {
        uint16_t* p = pixels[i];
        int32_t y = s16(p[0]), c1 = s16(p[1]), c2 = s16(p[2]);
        int32_t rgb[3];
        if (newer) {
            c1 = static_cast<int16_t>(c1 * 4 + hue);
            c2 = static_cast<int16_t>(c2 * 4 + hue);
            rgb[0] = y + ((50 * c1 + 22929 * c2) >> 14);
            rgb[1] = y + ((-5640 * c1 - 11751 * c2) >> 14);
            rgb[2] = y + ((29040 * c1 - 101 * c2) >> 14);
        } else {
            if (unique_id < 0x80000218u)
                y = static_cast<int16_t>(y - 512);
            rgb[0] = y + c2;
            rgb[1] = y + ((-778 * c1 - c2 * 2048) >> 12);
            rgb[2] = y + c1;
        }
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<uint16_t>(std::clamp<int64_t>(int64_t{rgb[k]} * sraw_multipliers[k] >> 10, 0, 65535));
    }
    white_level = 0x3FFF;
}

} // namespace tolvex
