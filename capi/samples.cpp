// The decoder's samples through the C interface: the file's source decoded again in a session of its own, so
// that a host can have the stored frame whether or not it renders the file's previews as well.
#include <cstring>

#include "capi/file_handle.h"
#include "engine/core/memory.h"

using namespace tolvex::capi;

extern "C" {

int tolvex_raw_samples(const tolvex_file* file, uint16_t** samples, int* width, int* height, int* channels) {
    if (samples)
        *samples = nullptr;
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    if (channels)
        *channels = 0;
    if (!file || !samples || !width || !height || !channels)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    return guarded([&]() -> int {
        tolvex::session reader(tolvex::session_options{.threads = file->session.threads()});
        if (const tolvex::status opened = open_source(reader, *file); !opened.ok())
            return c_status(opened);
        if (const tolvex::status decoded = reader.decode_samples(); !decoded.ok())
            return c_status(decoded);
        const tolvex::session::decoder_output out = reader.decoder_samples();
        const uint64_t count = uint64_t{out.width} * out.height * static_cast<uint64_t>(out.channels);
        if (count == 0)
            return TOLVEX_STATUS_CANNOT_DECODE;
        auto* copy = static_cast<uint16_t*>(tolvex::guarded_malloc(count, sizeof(uint16_t)));
        if (!copy)
            return TOLVEX_STATUS_OUT_OF_MEMORY;
        std::memcpy(copy, out.samples, count * sizeof(uint16_t));
        *samples = copy;
        *width = static_cast<int>(out.width);
        *height = static_cast<int>(out.height);
        *channels = out.channels;
        return TOLVEX_OK;
    });
}

} // extern "C"
