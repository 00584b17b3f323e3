// The extensions cameras give the files each container reader of identification handles. Names that
// ordinary pictures use too (.jpg, .tif) are left out, although a few old cameras hid their samples there:
// walking a folder of photographs must not turn every picture into an error.
#include "engine/parse/file_extensions.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tolvex {

namespace {

constexpr std::string_view extensions[] = {
    // TIFF-based raw directories (read_tiff_file, select_raw_directory), by maker.
    "dng",
    "cr2",
    "nef",
    "nrw",
    "pef",
    "ptx",
    "arw",
    "sr2",
    "srf",
    "orf",
    "rw2",
    "rwl",
    "raw",
    "erf",
    "kdc",
    "dcr",
    "dcs",
    "k25",
    "mos",
    "3fr",
    "fff",
    "mef",
    "srw",
    // Phase One (read_phase_one).
    "iiq",
    "cap",
    // Canon CIFF heaps (read_ciff_heap).
    "crw",
    // Fuji (read_fuji_raf), Minolta (read_mrw_blocks), Foveon (read_foveon).
    "raf",
    "mrw",
    "mdc",
    "x3f",
    // Cine, RED, ARRI, Sinar IA, Rollei, QuickTake and Logitech headers.
    "cine",
    "r3d",
    "ari",
    "ia",
    "rdc",
    "qtk",
    "pxn",
    // Files without a header, known by their size (lookup_camera_size): besides .raw, Casio's.
    "bay",
};

} // namespace

std::span<const std::string_view> camera_file_extensions() {
    return extensions;
}

bool is_camera_file_extension(std::string_view extension) {
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(std::begin(extensions), std::end(extensions), lower) != std::end(extensions);
}

} // namespace tolvex
