// The whole front door of the engine on arbitrary file bytes: identification, the sample buffers under the
// open's allocation budget, the decoder, assembly, white balance, the backup, the description and a preview.
#include <vector>

#include "engine/core/session.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

namespace {

// Previews of pictures larger than this are not rendered: they add time, not paths.
constexpr uint64_t largest_preview = 1 << 22;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > fuzz::max_input_size)
        return 0;
    session file;
    // The last byte, which few formats care about, picks an allocation to refuse.
    fuzz::inject_failure_from(size ? data[size - 1] : 0);
    if (file.open_memory(data, size).ok()) {
        file.describe();
        int columns = 0, rows = 0;
        if (file.preview_size(columns, rows).ok() && uint64_t(columns) * uint64_t(rows) <= largest_preview) {
            std::vector<uint8_t> bytes(size_t(columns) * size_t(rows) * 3 + 1);
            file.render_preview({}, bytes.data(), size_t(columns) * 3, channel_order::rgb);
        }
    }
    fuzz::inject_failure_from(0);
    return 0;
}
