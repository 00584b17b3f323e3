// The names of every routine a format can put into the engine's decoder and thumbnail slots.
// A slot holds one of these identifiers, so it compares with named routines and prints by name.
#pragma once

#include <cstdint>

namespace tolvex {

// Sample decoders, by the file that defines them. decode_kodak_thumb names a thumbnail coding that
// nothing decodes: it only ever sits in the thumbnail_decoder slot.
#define TOLVEX_DECODERS(X)                                                                                             \
    X(decode_none)                                                                                                     \
    X(decode_unpacked)                                                                                                 \
    X(decode_packed)                                                                                                   \
    X(decode_eight_bit)                                                                                                \
    X(decode_nokia_10bit)                                                                                              \
    X(decode_dng_packed)                                                                                               \
    X(decode_leaf_hdr)                                                                                                 \
    X(decode_sinar_4shot)                                                                                              \
    X(decode_imacon_full)                                                                                              \
    X(decode_rollei)                                                                                                   \
    X(decode_phase_one)                                                                                                \
    X(decode_kodak_dc120)                                                                                              \
    X(decode_minolta_rd175)                                                                                            \
    X(decode_lossless_jpeg)                                                                                            \
    X(decode_canon_sraw)                                                                                               \
    X(decode_dng_lossless)                                                                                             \
    X(decode_canon_crw)                                                                                                \
    X(decode_canon_600)                                                                                                \
    X(decode_nikon_compressed)                                                                                         \
    X(decode_pentax_huffman)                                                                                           \
    X(decode_panasonic)                                                                                                \
    X(decode_olympus)                                                                                                  \
    X(decode_sony_srf)                                                                                                 \
    X(decode_sony_arw)                                                                                                 \
    X(decode_sony_arw2)                                                                                                \
    X(decode_foveon_sd)                                                                                                \
    X(decode_foveon_dp)                                                                                                \
    X(decode_quicktake_100)                                                                                            \
    X(decode_kodak_radc)                                                                                               \
    X(decode_kodak_c603)                                                                                               \
    X(decode_kodak_65000)                                                                                              \
    X(decode_kodak_ycbcr)                                                                                              \
    X(decode_kodak_rgb)                                                                                                \
    X(decode_kodak_262)                                                                                                \
    X(decode_phase_one_compressed)                                                                                     \
    X(decode_hasselblad)                                                                                               \
    X(decode_smal_v6)                                                                                                  \
    X(decode_smal_v9)                                                                                                  \
    X(decode_kodak_thumb)

// Order matters here: an entry's position becomes its numeric identifier, so
// extract_jpeg_thumbnail is 1, extract_ppm_thumbnail 2 and extract_rollei_thumbnail 3. Inserting a
// name in the middle renumbers those after it; the name table in routine_slots.cpp follows because
// it expands this same list. Each line but the last needs its trailing backslash, or the list ends
// early. The macro stays defined after this header because that source file expands it again.
#define TOLVEX_THUMBNAIL_EXTRACTORS(X)                                                                                 \
    X(extract_jpeg_thumbnail)                                                                                          \
    X(extract_ppm_thumbnail)                                                                                           \
    X(extract_rollei_thumbnail)

// The comma belongs to the expansion because the lists put nothing between their entries; the one
// left after the last name is legal in an enumerator list. It is needed only for the two enums
// below and is undefined right after them, so it does not leak into the files that include this
// header.
#define TOLVEX_SLOT_ENUMERATOR(name) name,

// An empty slot is `none`; every other value names the routine of the same name.
enum class decoder_id : uint8_t { none, TOLVEX_DECODERS(TOLVEX_SLOT_ENUMERATOR) };
// A type of its own, so a thumbnail extractor cannot be assigned to a decoder slot by mistake, and
// routine_name can be overloaded on the two. Since none comes first it has the value 0, which
// makes a zero-initialised slot an empty one. The one-byte base leaves room for 255 routines
// besides none.
enum class extractor_id : uint8_t { none, TOLVEX_THUMBNAIL_EXTRACTORS(TOLVEX_SLOT_ENUMERATOR) };

#undef TOLVEX_SLOT_ENUMERATOR

// Ignores the name and adds one per entry, so a list expands to a constant sum. The 0 written in
// front of each expansion keeps the expression valid even for an empty list.
#define TOLVEX_SLOT_COUNT(name) +1
// Identifiers 1 ... count name routines; 0 is the empty slot.
inline constexpr int decoder_id_count = 0 TOLVEX_DECODERS(TOLVEX_SLOT_COUNT);
// Expands to 0 +1 +1 +1, which is 3, the value of the last extractor. The count leaves out none,
// so a loop over the routines runs from 1 up to and including it, and an array indexed by
// identifier needs one element more.
inline constexpr int extractor_id_count = 0 TOLVEX_THUMBNAIL_EXTRACTORS(TOLVEX_SLOT_COUNT);
#undef TOLVEX_SLOT_COUNT

// The routine's name ("decode_packed"), or null for an empty slot.
const char* routine_name(decoder_id id);
// Uses the identifier as an index into a table whose entry 0 is null: extract_ppm_thumbnail has
// the value 2 and gives the third entry. The index is not range-checked, so a number cast to
// extractor_id must lie in 0 ... extractor_id_count. The text is a string literal: it lives as
// long as the program and is not to be freed. Test for null before printing, since an empty slot
// has no name.
const char* routine_name(extractor_id id);

} // namespace tolvex
