// A settings document read from a file for ApplyXML: UTF-8 text (a byte-order mark is dropped) turned into the
// component's string type.
#pragma once

#include <optional>
#include <string>

#include "tolvex3/com_ptr.h"

namespace tolvex::cli {

// The document in path; nullopt with the reason in error when it cannot be read or is not UTF-8 text.
std::optional<tolvex3::unique_bstr> load_settings_document(const std::string& path, std::string& error);

} // namespace tolvex::cli
