// Why identification refused a file, in terms its owner recognises: a format it can name but no decoder
// reads, or a picture that holds no camera raw data at all. Read from the first bytes and from what the
// parsers left, after identification gave up.
#include <algorithm>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/parse/name_match.h"

namespace tolvex {

namespace {

bool bytes_are(const uint8_t* at, const char* text) {
    return std::memcmp(at, text, std::strlen(text)) == 0;
}

// The ISO base media file brands of still pictures coded as HEVC or AV1 images.
bool is_heif_brand(const uint8_t* brand) {
    for (const char* known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"})
        if (bytes_are(brand, known))
            return true;
    return false;
}

bool is_tiff_header(const uint8_t* h) {
    return bytes_are(h, "II*") ? h[3] == 0 : h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == '*';
}

} // namespace

status_cause c_tolvex_core::refusal_cause() const {
    const uint8_t* h = header_bytes;
    // Samples stored as JPEG or JPEG 2000 images, which identification recognises and leaves undecoded.
    if (raw_decoder == decoder_id::decode_none) {
        if (text_contains(make, "Kodak"))
            return status_cause::kodak_jpeg_raw;
        if (text_is(make, "RED"))
            return status_cause::red_r3d;
        if (dng_version)
            return status_cause::lossy_dng;
        return status_cause::jpeg_compressed_raw;
    }
    if (converter_output)
        return status_cause::not_raw_converted;
    if (bytes_are(h + 4, "ftypcrx "))
        return status_cause::canon_cr3;
    if (bytes_are(h + 4, "RED1") || bytes_are(h + 4, "RED2"))
        return status_cause::red_r3d;
    // GoPro's raw files are DNG files of a wavelet coding (VC-5) that no decoder here reads.
    if (dng_version && text_contains(make, "GoPro"))
        return status_cause::gopro_gpr;
    if (bytes_are(h + 4, "ftyp") && is_heif_brand(h + 8))
        return status_cause::not_raw_heif;
    if (h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF)
        return status_cause::not_raw_jpeg;
    if (bytes_are(h, "\x89PNG\r\n\x1A\n"))
        return status_cause::not_raw_png;
    // The raw directory's size: identification gives the visible one only to files it accepts.
    const bool has_frame = raw_width != 0 && raw_height != 0;
    // A CR2 frame's size comes from the head of its data: without it, the data is what is missing. Elsewhere a
    // raw directory that was chosen and names a size of 0 describes an empty frame.
    const bool cr2 = is_tiff_header(h) && bytes_are(h + 8, "CR");
    if (!has_frame && raw_decoder != decoder_id::none && !cr2)
        return status_cause::empty_frame;
    // So is an image directory of one side 0, which no raw-directory choice takes.
    for (int i = 0; i < std::clamp(tiff_ifd_count, 0, 10); ++i)
        if (!has_frame && (tiff_ifds[i].width == 0) != (tiff_ifds[i].height == 0))
            return status_cause::empty_frame;
    // CR2 and DNG files always have a raw directory: the part of the file that holds it is missing.
    if (!has_frame && (cr2 || (is_tiff_header(h) && dng_version)))
        return status_cause::data_missing;
    // A TIFF that names no camera, or holds no raw directory, is a picture.
    if (is_tiff_header(h) && !dng_version && (!has_frame || !make[0]))
        return status_cause::not_raw_tiff;
    // A frame whose coding no decoder reads.
    if (has_frame && raw_decoder == decoder_id::none)
        return status_cause::unsupported_coding;
    return status_cause::none;
}

} // namespace tolvex
