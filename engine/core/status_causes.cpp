// The fixed texts of the causes of failures: each says the class and then why, in the words a person who
// handed us the file needs, so that a face can show it as it stands.
#include "engine/core/status.h"

namespace tolvex {

const char* cause_message(status_cause cause) {
    switch (cause) {
    case status_cause::none:
        return nullptr;
    case status_cause::no_such_file:
        return "Open file error: no such file";
    case status_cause::is_directory:
        return "Open file error: is a directory";
    case status_cause::permission_denied:
        return "Open file error: permission denied";
    case status_cause::not_regular_file:
        return "Open file error: not a regular file";
    case status_cause::unreadable:
        return "Open file error: the file cannot be read";
    case status_cause::not_raw_jpeg:
        return "Not a camera raw file: a JPEG picture";
    case status_cause::not_raw_png:
        return "Not a camera raw file: a PNG picture";
    case status_cause::not_raw_heif:
        return "Not a camera raw file: a HEIF picture";
    case status_cause::not_raw_tiff:
        return "Not a camera raw file: a TIFF picture without raw data";
    case status_cause::canon_cr3:
        return "Canon CR3 files are not supported";
    case status_cause::gopro_gpr:
        return "GoPro GPR files are not supported";
    case status_cause::red_r3d:
        return "RED R3D files are not supported";
    case status_cause::kodak_jpeg_raw:
        return "Kodak JPEG-compressed raw files are not supported";
    case status_cause::lossy_dng:
        return "Lossy-compressed DNG files are not supported";
    case status_cause::jpeg_compressed_raw:
        return "JPEG-compressed raw files are not supported";
    case status_cause::empty_frame:
        return "Cannot decode file: the image has no width or no height";
    case status_cause::data_missing:
        return "Cannot decode file: the image data is missing";
    case status_cause::file_too_short:
        return "Cannot decode file: the file is far too short for the image it describes";
    }
    return nullptr;
}

} // namespace tolvex
