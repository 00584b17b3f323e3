// Names for what identification found. The container's name comes from the signature that identification
// followed and the maker it found; the coding's name from the decoder it chose.
#include "engine/core/description.h"

#include <cstring>

#include "engine/core/engine.h"

namespace tolvex {

namespace {

// The literal's own length, so that signatures may hold NUL bytes.
template <size_t N> bool header_is(const c_tolvex_core& e, size_t offset, const char (&text)[N]) {
    // N counts the literal's closing NUL, so N - 1 bytes are compared: "CR" at offset 8 needs
    // bytes 8 and 9. The bound is tested first, so a signature that would run past header_bytes
    // gives false and memcmp is not reached.
    return offset + N - 1 <= sizeof e.header_bytes && std::memcmp(e.header_bytes + offset, text, N - 1) == 0;
}

bool make_is(const c_tolvex_core& e, const char* maker) {
    // The comparison is exact and case-sensitive, so a maker's row below must use the very
    // spelling that identification leaves in make: "NIKON" matches, "Nikon" would not.
    return std::strcmp(e.make, maker) == 0;
}

// TIFF-based files are told apart by their maker, as their extensions are.
const char* tiff_format(const c_tolvex_core& e) {
    // Tested first because a DNG can carry any maker's name; a Canon one would otherwise be called
    // CR2 by the table.
    if (e.dng_version)
        return "DNG";
    // These replace the number 42 that follows the byte-order mark in a standard TIFF header, so
    // they settle the name without looking at the maker.
    if (header_is(e, 0, "IIRO") || header_is(e, 0, "MMOR") || header_is(e, 0, "IIRS"))
        return "ORF";
    if (header_is(e, 0, "IIU"))
        return "RW2";
    if (header_is(e, 8, "CR"))
        return "CR2";
    // The rows point to string literals, so the name handed back stays valid after the call.
    static const struct {
        const char* maker;
        const char* format;
    } by_maker[] = {
        {"Canon", "CR2"}, {"NIKON", "NEF"},     {"SONY", "ARW"},       {"PENTAX", "PEF"}, {"Samsung", "SRW"},
        {"Kodak", "DCR"}, {"Leaf", "MOS"},      {"Hasselblad", "3FR"}, {"Mamiya", "MEF"}, {"Panasonic", "RW2"},
        {"Leica", "RWL"}, {"OLYMPUS", "ORF"},   {"Minolta", "MRW"},    {"Epson", "ERF"},  {"Imacon", "FFF"},
        {"Sinar", "IA"},  {"Phase One", "IIQ"}, {"Polaroid", "TIFF"},
    };
    for (const auto& row : by_maker)
        if (make_is(e, row.maker))
            return row.format;
    // Reached when make is empty or has no row above.
    return "TIFF";
}

// The first test that fits decides. The signatures must come before the byte-order test: a file
// starting with "IIII" whose byte_order is 0x4949 would otherwise be named as a TIFF.
const char* container_format(const c_tolvex_core& e) {
    if (e.is_foveon)
        return "X3F";
    if (header_is(e, 0, "MMMM") || header_is(e, 0, "IIII"))
        return "IIQ";
    if (header_is(e, 6, "HEAPCCDR"))
        return "CRW";
    if (header_is(e, 0, "FUJIFILM"))
        return "RAF";
    // The leading NUL is part of the signature; a string comparison would stop there and see empty
    // text.
    if (header_is(e, 0, "\0MRM"))
        return "MRW";
    if (header_is(e, 0, "RIFF"))
        return "AVI";
    if (header_is(e, 4, "RED1"))
        return "R3D";
    if (header_is(e, 0, "ARRI"))
        return "ARI";
    // Two bytes decide here, so a longer signature that begins with the same letters would have to
    // be tested earlier.
    if (header_is(e, 0, "CI"))
        return "CINE";
    if (header_is(e, 0, "NOKIARAW"))
        return "NOKIA raw";
    if (header_is(e, 0, "qktk") || header_is(e, 0, "qktn"))
        return "QTK";
    if (header_is(e, 0, "DSC-Image"))
        return "RDC";
    if (header_is(e, 0, "PWAD"))
        return "IA";
    // The JPEG start marker followed by an APP1 segment. A JPEG that opens with another segment
    // does not match and goes on to the byte-order test.
    if (header_is(e, 0, "\xFF\xD8\xFF\xE1"))
        return "JPEG";
    // The values are "II" and "MM" as 16-bit numbers; with any other value, zero included, the
    // name is "raw".
    if (e.byte_order == 0x4949 || e.byte_order == 0x4D4D)
        return tiff_format(e);
    return "raw";
}

// There is no default case, so a decoder id without a case leaves the switch and is reported as
// "unknown", just like none.
const char* coding_of(decoder_id decoder) {
    switch (decoder) {
    case decoder_id::none:
        return "unknown";
    case decoder_id::decode_unpacked:
    case decoder_id::decode_none:
        return "uncompressed";
    case decoder_id::decode_packed:
    case decoder_id::decode_dng_packed:
    case decoder_id::decode_nokia_10bit:
    case decoder_id::decode_rollei:
        return "packed";
    case decoder_id::decode_eight_bit:
        return "uncompressed 8-bit";
    case decoder_id::decode_lossless_jpeg:
    case decoder_id::decode_dng_lossless:
    case decoder_id::decode_hasselblad:
        return "lossless JPEG";
    case decoder_id::decode_canon_sraw:
        return "lossless JPEG, reduced colour resolution";
    case decoder_id::decode_canon_crw:
        return "Canon CRW compression";
    case decoder_id::decode_nikon_compressed:
        return "Nikon compression";
    case decoder_id::decode_pentax_huffman:
        return "Pentax Huffman coding";
    case decoder_id::decode_panasonic:
        return "Panasonic compression";
    case decoder_id::decode_olympus:
        return "Olympus compression";
    case decoder_id::decode_sony_srf:
        return "encrypted uncompressed";
    case decoder_id::decode_sony_arw:
    case decoder_id::decode_sony_arw2:
        return "Sony compression";
    case decoder_id::decode_foveon_sd:
    case decoder_id::decode_foveon_dp:
        return "Foveon compression";
    case decoder_id::decode_phase_one:
    case decoder_id::decode_leaf_hdr:
    case decoder_id::decode_sinar_4shot:
    case decoder_id::decode_imacon_full:
    case decoder_id::decode_kodak_dc120:
    case decoder_id::decode_minolta_rd175:
    case decoder_id::decode_canon_600:
        return "uncompressed, maker layout";
    case decoder_id::decode_phase_one_compressed:
        return "Phase One compression";
    case decoder_id::decode_smal_v6:
    case decoder_id::decode_smal_v9:
        return "SMaL compression";
    case decoder_id::decode_quicktake_100:
    case decoder_id::decode_kodak_radc:
    case decoder_id::decode_kodak_c603:
    case decoder_id::decode_kodak_65000:
    case decoder_id::decode_kodak_ycbcr:
    case decoder_id::decode_kodak_rgb:
    case decoder_id::decode_kodak_262:
    case decoder_id::decode_kodak_thumb:
        return "Kodak compression";
    }
    return "unknown";
}

} // namespace

// Only copies fields and never reads the file, so the engine must already be identified.
// data_present keeps its default of 1 here.
file_description describe_engine(const c_tolvex_core& e) {
    file_description d;
    d.make = e.make;
    d.model = e.model;
    d.format = container_format(e);
    d.coding = coding_of(e.raw_decoder);
    // Only these three codings get the sample depth: decode_packed with 12 bits becomes "packed
    // 12-bit", while decode_none stays plain "uncompressed".
    if (e.raw_decoder == decoder_id::decode_packed || e.raw_decoder == decoder_id::decode_dng_packed ||
        e.raw_decoder == decoder_id::decode_unpacked)
        d.coding.append(" ").append(std::to_string(e.bits_per_sample)).append("-bit");
    d.raw_width = e.raw_width;
    d.raw_height = e.raw_height;
    d.width = e.width;
    d.height = e.height;
    // Copied as the engine holds it; converting a flip code to an EXIF value is left to
    // exif_orientation.
    d.orientation = e.orientation;
    d.colors = e.colors;
    // The length is bounded by the array, so five letters without a closing NUL are still taken
    // without reading beyond it.
    d.color_letters.assign(e.color_letters, strnlen(e.color_letters, sizeof e.color_letters));
    // Identification clears raw_color once it has the camera's colour matrix.
    d.has_color_matrix = e.raw_color == 0;
    d.timestamp = e.timestamp;
    d.iso = e.iso_speed;
    d.shutter = e.shutter;
    d.aperture = e.aperture;
    d.focal_length = e.focal_length;
    d.thumbnail_width = e.thumbnail_width;
    d.thumbnail_height = e.thumbnail_height;
    return d;
}

int exif_orientation(int flip) {
    // 4 transposes, 1 mirrors the columns and 2 the rows: the inverse of the table the EXIF reading uses.
    static constexpr int exif_of_flip[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    // The mask keeps the index within the eight entries for any int: 13 is looked up as 5 and
    // gives 8, and -1 as 7 and gives 7.
    return exif_of_flip[flip & 7];
}

} // namespace tolvex
