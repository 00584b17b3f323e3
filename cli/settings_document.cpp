// Reading settings documents. The component parses them; here only the file and its encoding are checked, so
// that a problem with the file is told apart from a document the component refuses.
#include "cli/settings_document.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/com/text.h"

namespace tolvex::cli {

std::optional<tolvex3::unique_bstr> load_settings_document(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read settings file '" + path + "': " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read settings file '" + path + "'";
        return std::nullopt;
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    tolvex3::unique_bstr document(com::bstr_from_utf8(text));
    if (!document.get()) {
        error = "settings file '" + path + "' is not UTF-8 text";
        return std::nullopt;
    }
    return document;
}

} // namespace tolvex::cli
