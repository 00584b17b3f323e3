// The thumbnailer's input rules over arbitrary text: a path given is never longer than the input, holds no
// NUL, and input that is no URI comes back as it was.
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/thumbnailer/file_uri.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > tolvex::fuzz::max_input_size)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> path = tolvex::desktop::local_path_of(input);
    if (!path)
        return 0;
    if (path->size() > input.size() || path->find('\0') != std::string::npos)
        std::abort();
    std::string scheme(input.substr(0, 5));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "file:" && input.find("://") == std::string_view::npos && *path != input)
        std::abort();
    return 0;
}
