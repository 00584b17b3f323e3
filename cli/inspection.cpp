// The inspection commands' use of the processor and the engine: an open's first half, and when it fails the
// identification a failed file still shows.
#include "cli/inspection.h"

#include "platform/com/text.h"
#include "tolvex3/tolvex3.h"

namespace tolvex::cli {

HRESULT inspect_file(const std::string& path, inspection& out) {
    std::optional<std::u16string> wide = com::utf16_from_utf8(path);
    out.identified = wide ? out.processor.open_and_identify(wide->data(), wide->size()) : TOLVEX_E_OPEN_FILE;
    if (SUCCEEDED(out.identified) || out.identified == TOLVEX_E_OPEN_FILE)
        return out.identified;
    out.leftover = std::make_unique<c_tolvex_core>();
    out.leftover->file = io::input_stream::open_file(path);
    if (!out.leftover->file) {
        out.leftover.reset();
        return out.identified;
    }
    try {
        out.leftover->identify_file();
    } catch (...) {
        // What the parsers filled in before giving up is what there is to show.
    }
    return out.identified;
}

} // namespace tolvex::cli
