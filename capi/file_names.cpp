// The camera files' extensions through the C interface: the engine's one list, as NUL-terminated texts made
// once for the life of the process.
#include <string>
#include <vector>

#include "capi/file_handle.h"
#include "engine/parse/file_extensions.h"

using namespace tolvex::capi;

namespace {

struct extension_texts {
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    extension_texts() {
        for (std::string_view extension : tolvex::camera_file_extensions())
            texts.emplace_back(extension);
        for (const std::string& text : texts)
            pointers.push_back(text.c_str());
    }
};

} // namespace

extern "C" {

int tolvex_camera_file_extensions(const char* const** extensions, size_t* count) {
    if (extensions)
        *extensions = nullptr;
    if (count)
        *count = 0;
    if (!extensions || !count)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    return guarded([&]() -> int {
        static const extension_texts list;
        *extensions = list.pointers.data();
        *count = list.pointers.size();
        return TOLVEX_OK;
    });
}

} // extern "C"
