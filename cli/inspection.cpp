// The inspection commands' use of the engine session: identification alone, and what a failed file still shows.
// Decoding is left to each command, which knows which stage it wants.
#include "cli/inspection.h"

namespace tolvex::cli {

status inspect_file(const std::string& path, inspection& out) {
    out.identified = out.file.open_file(path);
    return out.identified;
}

} // namespace tolvex::cli
