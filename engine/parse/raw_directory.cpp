// After all TIFF structures of a file were read: which directory holds the raw samples, which decoder
// reads them, whether the file is raw at all, and which directory is the best thumbnail.
#include <cstdint>
#include <cstring>

#include "engine/core/engine.h"

namespace tolvex {

namespace {

// Pixels per squared bit depth, the thumbnail measure, kept to 32 bits and compared unsigned; a depth
// whose square is 0 has no measure.
bool thumbnail_measure(int64_t width, int64_t height, int64_t bits, uint32_t& measure) {
    // The unsigned product may wrap: a depth of 0xFFFFFFFF gives a root of 2^32 whose square is 0,
    // and a depth of -1 gives a root of 0. Both must be caught before the division.
    uint64_t root = static_cast<uint64_t>(bits + 1);
    uint64_t divisor = root * root;
    if (divisor == 0)
        return false;
    // A deeper picture scores lower: 160 x 120 at 8 bits gives 19200 / 81 = 237, at 16 bits 19200
    // / 289 = 66. A divisor beyond the signed range would turn negative in the cast, so it counts
    // as 0.
    measure = divisor > uint64_t{INT64_MAX} ? 0 : static_cast<uint32_t>(width * height / static_cast<int64_t>(divisor));
    return true;
}

} // namespace

// Runs once the directories are recorded. It first measures any thumbnail already known, then
// copies the largest suitable directory into the raw fields, picks a decoder, decides whether the
// file counts as raw, and finally looks for a better thumbnail. The order matters, because each
// step reads fields the previous ones have set.
void c_tolvex_core::select_raw_directory() {
    // Until the thumbnail selection is finished this field holds a plain bit depth; 16 is assumed
    // where no JPEG header tells otherwise.
    thumbnail_misc = 16;
    if (thumbnail_offset) {
        seek_file(thumbnail_offset);
        ljpeg_descriptor d;
        if (probe_ljpeg_header(d)) {
            thumbnail_misc = static_cast<uint32_t>(d.precision);
            thumbnail_width = static_cast<uint16_t>(d.line_width);
            thumbnail_height = static_cast<uint16_t>(d.line_count);
        }
    }
    // Stays -1 when no directory is larger than the raw_width and raw_height already set by an
    // earlier reader; the raw fields then keep their values.
    int raw = -1;
    int max_samples = 0;
    for (int i = 0; i < tiff_ifd_count && i < 10; ++i) {
        const tiff_directory& d = tiff_ifds[i];
        if (max_samples < d.samples)
            max_samples = d.samples;
        // The cap means that a directory with four or more samples can never equal max_samples in
        // the thumbnail search.
        if (max_samples > 3)
            max_samples = 3;
        // An earlier record of equal size stays the raw directory.
        if ((d.compression != 6 || d.samples != 3) && (d.width | d.height) < 0x10000 &&
            int64_t{d.width} * d.height > int64_t{raw_width} * raw_height) {
            raw_width = static_cast<uint16_t>(d.width);
            raw_height = static_cast<uint16_t>(d.height);
            bits_per_sample = d.bits_per_sample;
            compression = d.compression;
            raw_data_offset = static_cast<uint32_t>(d.data_offset);
            tiff_orientation = d.orientation;
            tiff_samples = d.samples;
            tile_width = static_cast<uint32_t>(d.tile_width);
            tile_length = static_cast<uint32_t>(d.tile_length);
            raw = i;
        }
    }
    // A missing tile size becomes a number larger than any 16-bit image dimension, so the whole
    // picture lies within one tile.
    if (!tile_width)
        tile_width = 0x7FFFFFFF;
    if (!tile_length)
        tile_length = 0x7FFFFFFF;
    // Running backwards lets the lowest-numbered directory with a nonzero orientation win, even
    // over the raw directory's own value.
    for (int i = (tiff_ifd_count < 10 ? tiff_ifd_count : 10) - 1; i >= 0; --i)
        if (tiff_ifds[i].orientation)
            tiff_orientation = tiff_ifds[i].orientation;
    // A decoder chosen by an earlier reader is kept.
    if (raw >= 0 && raw_decoder == decoder_id::none)
        choose_raw_decoder(tiff_ifds[raw]);
    const int32_t raw_bytes = raw >= 0 ? tiff_ifds[raw].byte_count : 0;
    // Outside DNG, three-sample data with a known byte count or plain 8-bit data is taken as an
    // ordinary picture, apart from the listed exceptions. This must follow choose_raw_decoder,
    // which can raise bits_per_sample to 12 and so take a directory recorded as 8-bit out of the
    // second test.
    if (!dng_version && ((tiff_samples == 3 && raw_bytes && bits_per_sample != 14 && bits_per_sample != 2048 &&
                          compression != 32769 && compression != 32770) ||
                         (bits_per_sample == 8 && !std::strstr(make, "KODAK") && !std::strstr(make, "Kodak") &&
                          !std::strstr(model2, "DEBUG RAW"))))
        raw_image_count = 0;
    choose_thumbnail_directory(raw, max_samples);
}

// Chooses by compression code and, where one code covers several layouts, by comparing the byte
// count with the size each layout would need. Cases that set by_depth leave the decision to the
// second switch, which sees any depth corrected here.
void c_tolvex_core::choose_raw_decoder(const tiff_directory& raw) {
    // Held in 64 bits so that the size products below cannot overflow.
    const int64_t rw = raw_width, rh = raw_height, bytes = raw.byte_count;
    bool by_depth = false;
    switch (compression) {
    case 0:
    case 1:
        // True at 8 bytes for 5 pixels: 4000 x 3000 pixels in 19,200,000 bytes. The recorded depth
        // is then replaced by 12, which leads to decode_packed below.
        if (bytes * 5 == rw * rh * 8) {
            decoder_flags = 81;
            bits_per_sample = 12;
        }
        by_depth = true;
        break;
    case 6:
    case 7:
    case 99:
        raw_decoder = decoder_id::decode_lossless_jpeg;
        break;
    case 262:
        raw_decoder = decoder_id::decode_kodak_262;
        break;
    case 32767:
        // One byte per pixel selects the ARW2 decoder. Otherwise a count that disagrees with the
        // recorded depth means the older compressed form, with 8 more rows, and an exact match
        // means uncompressed samples.
        if (bytes == rw * rh) {
            bits_per_sample = 12;
            raw_decoder = decoder_id::decode_sony_arw2;
        } else if (bytes * 8 != rw * rh * bits_per_sample) {
            raw_height = static_cast<uint16_t>(raw_height + 8);
            raw_decoder = decoder_id::decode_sony_arw;
        } else {
            decoder_flags = 80;
            by_depth = true;
        }
        break;
    case 32769:
        ++decoder_flags;
        by_depth = true;
        break;
    case 32770:
    case 32773:
        by_depth = true;
        break;
    case 32867:
        break;
    case 34713:
        // Tests for rows of 16 bytes per 10 pixels, rounded up to whole groups: a width of 4288
        // makes 429 groups, or 6864 bytes a row. The next test is for two bytes per pixel, and
        // anything else is compressed.
        if ((rw + 9) / 10 * 16 * rh == bytes) {
            raw_decoder = decoder_id::decode_packed;
            decoder_flags = 1;
        } else if (rw * rh * 2 == bytes) {
            raw_decoder = decoder_id::decode_unpacked;
            decoder_flags = 4;
            byte_order = 0x4D4D;
        } else {
            raw_decoder = decoder_id::decode_nikon_compressed;
        }
        break;
    case 34892:
        raw_decoder = decoder_id::decode_none;
        break;
    case 65000:
        // A photometric value other than these three leaves raw_decoder unset.
        if (raw.photometric == 2) {
            raw_decoder = decoder_id::decode_kodak_rgb;
            cfa_pattern = 0;
        } else if (raw.photometric == 6) {
            raw_decoder = decoder_id::decode_kodak_ycbcr;
            cfa_pattern = 0;
        } else if (raw.photometric == 32803) {
            raw_decoder = decoder_id::decode_kodak_65000;
        }
        break;
    case 65535:
        raw_decoder = decoder_id::decode_pentax_huffman;
        break;
    default:
        raw_image_count = 0;
        break;
    }
    if (!by_depth)
        return;
    switch (bits_per_sample) {
    case 8:
        raw_decoder = decoder_id::decode_eight_bit;
        break;
    case 12:
        raw_decoder = decoder_id::decode_packed;
        // Replaces flags set above, including the 80 and 81 of the packed layouts.
        if (raw.photometric == 2)
            decoder_flags = 6;
        break;
    case 14:
        // Clears flags from the first switch, such as the increment for compression 32769.
        decoder_flags = 0;
        raw_decoder = decoder_id::decode_unpacked;
        break;
    case 16:
        raw_decoder = decoder_id::decode_unpacked;
        break;
    default:
        break;
    }
}

// Compares each candidate with the best so far, which lives in the thumbnail fields themselves, so
// a thumbnail found by an earlier reader competes too. Equal measures keep the earlier one. With
// no winner, the thumbnail fields and decoder stay as they were.
void c_tolvex_core::choose_thumbnail_directory(int raw_index, int max_samples) {
    int chosen = -1;
    for (int i = 0; i < tiff_ifd_count && i < 10; ++i) {
        const tiff_directory& d = tiff_ifds[i];
        if (i == raw_index || d.samples != max_samples || d.compression == 34892)
            continue;
        // Current begins at 0 because thumbnail_measure leaves it untouched when the stored depth
        // has no measure; a candidate with a positive measure then wins.
        uint32_t candidate, current = 0;
        if (!thumbnail_measure(d.width, d.height, d.bits_per_sample, candidate))
            continue;
        thumbnail_measure(thumbnail_width, thumbnail_height, int64_t{thumbnail_misc}, current);
        if (candidate > current) {
            thumbnail_width = static_cast<uint16_t>(d.width);
            thumbnail_height = static_cast<uint16_t>(d.height);
            thumbnail_offset = static_cast<uint32_t>(d.data_offset);
            thumbnail_length = static_cast<uint32_t>(d.byte_count);
            thumbnail_misc = static_cast<uint32_t>(d.bits_per_sample);
            chosen = i;
        }
    }
    if (chosen < 0)
        return;
    const tiff_directory& t = tiff_ifds[chosen];
    // Packs the sample count above the depth: 3 samples of 8 bits give 96 | 8 = 104. This has to
    // wait until the loop is over, since the loop reads the field as a plain depth.
    thumbnail_misc |= static_cast<uint32_t>(t.samples) << 5;
    if (t.compression == 1 && t.bits_per_sample > 8 && std::strcmp(make, "Imacon") != 0)
        thumbnail_decoder = decoder_id::decode_kodak_thumb;
    else if (t.compression == 65000)
        thumbnail_decoder = t.photometric == 6 ? decoder_id::decode_kodak_ycbcr : decoder_id::decode_kodak_rgb;
}

} // namespace tolvex
