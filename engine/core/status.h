// The one status type of the engine: what happened to an open, a decode, a preview or a thumbnail, each value
// with a fixed message. Faces translate it (result codes and error info, C statuses, exit statuses) in one place each.
#pragma once

#include <cstdint>

namespace tolvex {

// The class of an outcome. Values 1 ... 14 are the classes the component reports under its own result codes,
// in the same order; the others are the general failures its methods may return besides them.
enum class status_code : uint8_t {
    ok = 0,
    unexpected = 1,           // "Unexpected error"
    open_file = 2,            // "Open file error"
    internal_exception = 3,   // identification gave up
    unsupported_format = 4,   // "Unsupported file format"
    cannot_decode = 5,        // "Cannot decode file"
    no_thumbnail = 6,         // "Image has no thumbnail"
    unsupported_thumb = 7,    // "Unsupported thumb format"
    memory_operation = 10,    // "Internal memory operation error": a stage ran out of memory
    file_not_opened = 11,     // "File not opened"
    load_thumbnail = 12,      // "Cannot load thumbnail"
    decode_thumbnail = 13,    // "Cannot decode thumbnail image"
    memory_manipulation = 14, // "Memory manipulation error": a buffer was smaller than the picture
    out_of_memory = 15,       // a buffer of the open or the preview could not be had
    unexpected_failure = 16,  // a computation met a value it cannot use (a zero white-balance multiplier)
    invalid_argument = 17,    // a caller's argument is unusable (a null pointer, a stride too small)
};

// Why, where the class alone does not say it. Zero means nothing more is known. The values are part of the C
// interface's statuses (bits 8 ... 15), so they are only ever added to.
enum class status_cause : uint8_t {
    none = 0,
    // The operating system's reason why a file cannot be opened.
    no_such_file = 1,
    is_directory = 2,
    permission_denied = 3,
    not_regular_file = 4,
    unreadable = 5,
    // A picture, but not camera raw data.
    not_raw_jpeg = 16,
    not_raw_png = 17,
    not_raw_heif = 18,
    not_raw_tiff = 19,
    not_raw_converted = 20,
    // Camera raw formats that identification recognises but no decoder of this library reads.
    canon_cr3 = 32,
    gopro_gpr = 33,
    red_r3d = 34,
    kodak_jpeg_raw = 35,
    lossy_dng = 36,
    jpeg_compressed_raw = 37,
    unsupported_coding = 38,
    // A recognised file whose frame cannot be filled.
    empty_frame = 48,
    data_missing = 49,
    file_too_short = 50,
};

// The fixed text of a cause, a whole message that names the class as well; null for none.
const char* cause_message(status_cause cause);

struct status {
    status_code code = status_code::ok;
    status_cause cause = status_cause::none;

    constexpr status() = default;
    constexpr status(status_code c, status_cause why = status_cause::none) : code(c), cause(why) {}

    constexpr bool ok() const { return code == status_code::ok; }
    constexpr explicit operator bool() const { return ok(); }
    constexpr bool operator==(const status&) const = default;
    // The fixed text of the cause when there is one, else of the class.
    const char* message() const;
};

// The fixed text of a class.
const char* status_message(status_code code);
// Whether this build knows the class or the cause (faces check values that reach them as numbers).
bool is_known(status_code code);
bool is_known(status_cause cause);

} // namespace tolvex
