// Why identification refused a file, in terms its owner recognises: a format it can name but no decoder
// reads, or a picture that holds no camera raw data at all. Read from the first bytes and from what the
// parsers left, after identification gave up.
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
    // A CR2 file always has a raw directory: without a frame in it, its data is what is missing.
    if (is_tiff_header(h) && bytes_are(h + 8, "CR"))
        return status_cause::data_missing;
    if (is_tiff_header(h) && !dng_version)
        return status_cause::not_raw_tiff;
    return status_cause::none;
}

} // namespace tolvex
