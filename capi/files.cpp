// Opening, describing and closing files, and the texts of statuses: the C interface's plain calls, each a
// thin translation onto the engine session that never lets an exception out.
#include <cstdlib>
#include <cstring>
#include <new>

#include "capi/file_handle.h"

using tolvex::status;
using tolvex::status_code;

namespace tolvex::capi {

// Since the cause sits above the low byte, a class of 3 with a cause of 2 becomes 0x203, or 515,
// and tolvex_message splits it again. This holds only while the class fits in eight bits.
int c_status(status outcome) {
    return static_cast<int>(outcome.code) | static_cast<int>(outcome.cause) << 8;
}

// Non-null bytes decide for memory, whatever the path holds. tolvex_raw_samples comes here again
// long after the open, so the source must still be readable then.
status open_source(session& reader, const tolvex_file& file) {
    return file.bytes ? reader.open_memory(file.bytes, file.size) : reader.open_file(file.path);
}

namespace {

// c_status casts without a table, so the build has to stop if the two sets of numbers drift apart.
static_assert(TOLVEX_STATUS_UNEXPECTED == static_cast<int>(status_code::unexpected) &&
                  TOLVEX_STATUS_CANNOT_DECODE == static_cast<int>(status_code::cannot_decode) &&
                  TOLVEX_STATUS_MEMORY_MANIPULATION == static_cast<int>(status_code::memory_manipulation) &&
                  TOLVEX_STATUS_INVALID_ARGUMENT == static_cast<int>(status_code::invalid_argument),
              "the C statuses are the engine's classes");
static_assert(TOLVEX_CAUSE_NO_SUCH_FILE == static_cast<int>(tolvex::status_cause::no_such_file) &&
                  TOLVEX_CAUSE_NOT_RAW_JPEG == static_cast<int>(tolvex::status_cause::not_raw_jpeg) &&
                  TOLVEX_CAUSE_CANON_CR3 == static_cast<int>(tolvex::status_cause::canon_cr3) &&
                  TOLVEX_CAUSE_JPEG_COMPRESSED_RAW == static_cast<int>(tolvex::status_cause::jpeg_compressed_raw) &&
                  TOLVEX_CAUSE_FILE_TOO_SHORT == static_cast<int>(tolvex::status_cause::file_too_short),
              "the C causes are the engine's");

// Cuts the text to fit and terminates it: with a capacity of 8, a text of 10 characters keeps its
// first 7 and out[7] is the NUL. The capacity must be at least 1, or capacity - 1 wraps round.
void copy_text(char* out, size_t capacity, const std::string& text) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

} // namespace

} // namespace tolvex::capi

using namespace tolvex::capi;

extern "C" {

int tolvex_open_with(const char* path, const void* bytes, size_t size, const tolvex_options* options,
                     tolvex_file** file) {
    if (!file)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    *file = nullptr;
    // Exactly one source must be given: the two negations are equal both when path and bytes are
    // null and when both are set. Negative threads are refused here because the cast below would
    // turn -1 into a huge count.
    if (!path == !bytes || (options && options->threads < 0))
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    return guarded([&]() -> int {
        auto* opened = new (std::nothrow) tolvex_file;
        if (!opened)
            return TOLVEX_STATUS_OUT_OF_MEMORY;
        opened->session.set_threads(options ? static_cast<unsigned>(options->threads) : 0);
        // The path is copied, so the caller's text need not outlive this call.
        if (path)
            opened->path = path;
        // Only the address is kept, so the host has to leave its buffer in place and unchanged
        // while the handle is in use.
        opened->bytes = bytes;
        opened->size = size;
        // Comes after the source is recorded, because open_source reads it from the handle's own
        // fields.
        const status outcome = open_source(opened->session, *opened);
        if (!outcome.ok()) {
            // A refused file leaves no handle behind: *file is still null and the caller has
            // nothing to close.
            delete opened;
            return c_status(outcome);
        }
        *file = opened;
        return TOLVEX_OK;
    });
}

int tolvex_open(const char* path, tolvex_file** file) {
    if (!path) {
        if (file)
            *file = nullptr;
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    }
    return tolvex_open_with(path, nullptr, 0, nullptr, file);
}

int tolvex_open_memory(const void* bytes, size_t size, tolvex_file** file) {
    // A null pointer is accepted only with a size of 0; with any other size there is nothing to
    // read.
    if (!bytes && size) {
        if (file)
            *file = nullptr;
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    }
    // An empty buffer is a file without a byte in it, which identification refuses like any other.
    static const unsigned char nothing = 0;
    // The address of nothing makes bytes non-null, which passes the one-source check and makes
    // open_source choose memory. It is static because the handle keeps the address after this call
    // returns.
    return tolvex_open_with(nullptr, bytes ? bytes : &nothing, size, nullptr, file);
}

// Null is accepted. The records handed out by tolvex_ifds go with the handle, while pictures and
// samples given to the caller are separate allocations for tolvex_free.
void tolvex_close(tolvex_file* file) {
    delete file;
}

int tolvex_describe(const tolvex_file* file, tolvex_description* out) {
    if (!file || !out)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    // The description is built in a local and copied out last, so an exception on the way leaves
    // *out as it was.
    return guarded([&]() -> int {
        const tolvex::file_description d = file->session.describe();
        tolvex_description c{};
        copy_text(c.make, sizeof c.make, d.make);
        copy_text(c.model, sizeof c.model, d.model);
        copy_text(c.format, sizeof c.format, d.format);
        copy_text(c.coding, sizeof c.coding, d.coding);
        copy_text(c.color_letters, sizeof c.color_letters, d.color_letters);
        c.raw_width = d.raw_width;
        c.raw_height = d.raw_height;
        c.width = d.width;
        c.height = d.height;
        c.preview_width = d.preview_width;
        c.preview_height = d.preview_height;
        c.orientation = d.orientation;
        c.colors = d.colors;
        c.has_color_matrix = d.has_color_matrix;
        c.timestamp = d.timestamp;
        c.iso = d.iso;
        c.shutter = d.shutter;
        c.aperture = d.aperture;
        c.focal_length = d.focal_length;
        const tolvex::stored_thumbnail stored = file->session.thumbnail();
        c.thumbnail_kind = static_cast<int>(stored.kind);
        c.thumbnail_size = stored.size;
        c.thumbnail_width = d.thumbnail_width;
        c.thumbnail_height = d.thumbnail_height;
        c.data_present = d.data_present;
        // Two shares multiply: if the file holds 0.8 of the thumbnail's bytes and decoding found
        // 0.5 of the picture, the result is 0.4. The second factor is 1 until
        // tolvex_decode_thumbnail has decoded, so a later call may report less.
        c.thumbnail_present = stored.data_present * file->decoded_thumbnail_present;
        *out = c;
        return TOLVEX_OK;
    });
}

// The records are converted once and kept in the handle, so later calls return the same array. The
// first call writes to the handle although it is const, so threads sharing one must not make it at
// the same time. With no records the count is 0 and the pointer may be null.
int tolvex_ifds(const tolvex_file* file, const tolvex_ifd** records, size_t* count) {
    if (!file || !records || !count)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    return guarded([&]() -> int {
        auto& ifds = file->ifds;
        if (ifds.empty())
            for (const tolvex::ifd_record& r : file->session.ifd_records())
                ifds.push_back({r.tag, r.base, r.offset});
        *records = ifds.data();
        *count = ifds.size();
        return TOLVEX_OK;
    });
}

const char* tolvex_message(int status_value) {
    if (status_value == TOLVEX_STATUS_SETTINGS_REFUSED)
        return "Settings document refused";
    // Only the low sixteen bits carry a status: 0x10203 shifted by 16 leaves 1 and is refused.
    if (status_value < 0 || status_value >> 16)
        return "Unknown status";
    const auto code = static_cast<status_code>(TOLVEX_STATUS_CLASS(status_value));
    const auto cause = static_cast<tolvex::status_cause>(status_value >> 8);
    // Any byte can be cast to the enumerations, so a value that names no class or cause is caught
    // before the engine is asked for its text.
    if (!tolvex::is_known(code) || !tolvex::is_known(cause))
        return "Unknown status";
    return status(code, cause).message();
}

// Takes the buffers made by tolvex_decode_thumbnail, tolvex_downscale and tolvex_raw_samples; null
// does nothing. Pointers from tolvex_thumbnail and tolvex_ifds belong to the handle and must not
// come here.
void tolvex_free(void* p) {
    std::free(p);
}

} // extern "C"
