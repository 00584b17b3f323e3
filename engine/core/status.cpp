// The fixed texts of the engine's statuses: what a face shows a person when it has nothing better to add.
// A cause's text, when there is one, says more than its class's.
#include "engine/core/status.h"

namespace tolvex {

// Turns status codes and causes into fixed English texts through plain switches. status::message
// asks for the cause's text first and falls back to the class's when that is null. The same null
// tells is_known that a cause is unknown, while known classes are recognised by their numeric
// range. The texts are string literals, so callers must not free them.
const char* status_message(status_code code) {
    switch (code) {
    case status_code::ok:
        return "Success";
    case status_code::unexpected:
        return "Unexpected error";
    case status_code::open_file:
        return "Open file error";
    case status_code::internal_exception:
        return "Tolvex3 internal exception";
    case status_code::unsupported_format:
        return "Unsupported file format";
    case status_code::cannot_decode:
        return "Cannot decode file";
    case status_code::no_thumbnail:
        return "Image has no thumbnail";
    case status_code::unsupported_thumb:
        return "Unsupported thumb format";
    case status_code::memory_operation:
        return "Internal memory operation error";
    case status_code::file_not_opened:
        return "File not opened";
    case status_code::load_thumbnail:
        return "Cannot load thumbnail";
    case status_code::decode_thumbnail:
        return "Cannot decode thumbnail image";
    case status_code::memory_manipulation:
        return "Memory manipulation error";
    case status_code::out_of_memory:
        return "Out of memory";
    case status_code::unexpected_failure:
        return "Unexpected failure";
    case status_code::invalid_argument:
        return "Invalid argument";
    }
    // Reached by a number without an enumerator, such as 8. It gets the text of unexpected, so
    // callers never receive null from here.
    return "Unexpected error";
}

bool is_known(status_code code) {
    // The classes run from 0 to 17 with a gap at 8 and 9, so 7 and 10 are known while 8 and 18 are
    // not. A class added after invalid_argument needs this upper bound moved.
    return code <= status_code::invalid_argument &&
           (code < static_cast<status_code>(8) || code > static_cast<status_code>(9));
}

const char* cause_message(status_cause cause) {
    switch (cause) {
    case status_cause::none:
        // Null rather than an empty text, because message() takes null as the sign to use the
        // class's text.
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
    case status_cause::not_raw_converted:
        return "Not a camera raw file: a picture that a raw converter wrote";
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
    case status_cause::unsupported_coding:
        return "Cannot decode file: its samples are stored in a coding this build does not read";
    case status_cause::empty_frame:
        return "Cannot decode file: the image has no width or no height";
    case status_cause::data_missing:
        return "Cannot decode file: the image data is missing";
    case status_cause::file_too_short:
        return "Cannot decode file: the file is far too short for the image it describes";
    }
    // A number that matches no case, such as 6, ends here and so counts as unknown. A new cause
    // therefore needs a case above before is_known accepts it.
    return nullptr;
}

bool is_known(status_cause cause) {
    // none is tested by itself because it is valid yet has no text: 0 is known, 6 is not, 16 is.
    return cause == status_cause::none || cause_message(cause) != nullptr;
}

const char* status::message() const {
    // cannot_decode with empty_frame gives "Cannot decode file: the image has no width or no
    // height", and with no cause just "Cannot decode file". When the cause has a text the code is
    // not looked at, so the two must be paired sensibly where the status is made.
    const char* why = cause_message(cause);
    return why ? why : status_message(code);
}

} // namespace tolvex
