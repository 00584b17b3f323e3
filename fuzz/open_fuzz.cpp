// The whole front door of the engine on arbitrary file bytes: identification, the sample buffers under the
// open's allocation budget, the decoder, assembly, white balance, the backup, the description and a preview.
// Whatever opens must be a picture: a frame with photosites, a share of data the file held, a preview of
// some size; every failure must have a message.
#include <cstdlib>
#include <vector>

#include "engine/core/session.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

namespace {

// Previews of pictures larger than this are not rendered: they add time, not paths.
constexpr uint64_t largest_preview = 1 << 22;

void require(bool holds) {
    if (!holds)
        std::abort();
}

void check_failure(const status& outcome) {
    require(outcome.message() != nullptr && outcome.message()[0] != 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > fuzz::max_input_size)
        return 0;
    session file;
    // The last byte, which few formats care about, picks an allocation to refuse.
    fuzz::inject_failure_from(size ? data[size - 1] : 0);
    const status opened = file.open_memory(data, size);
    if (opened.ok()) {
        file.describe();
        int columns = 0, rows = 0;
        const status decoded = file.preview_size(columns, rows);
        if (decoded.ok()) {
            const c_tolvex_core& e = *file.engine();
            require(file.backup() && e.image_width > 0 && e.image_height > 0 && columns > 0 && rows > 0);
            require(file.data_present() > 0 && file.data_present() <= 1);
            if (uint64_t(columns) * uint64_t(rows) <= largest_preview) {
                std::vector<uint8_t> bytes(size_t(columns) * size_t(rows) * 3 + 1);
                const status rendered = file.render_preview({}, bytes.data(), size_t(columns) * 3, channel_order::rgb);
                if (!rendered.ok())
                    check_failure(rendered);
            }
        } else {
            check_failure(decoded);
        }
    } else {
        check_failure(opened);
    }
    fuzz::inject_failure_from(0);
    return 0;
}
