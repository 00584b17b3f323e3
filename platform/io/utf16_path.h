// Conversion of the component's UTF-16 strings into the UTF-8 byte strings Linux file names are.
// Unpaired surrogates make the conversion fail rather than name some other file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tolvex::io {

// Converts length UTF-16 code units; nullopt when the text holds an unpaired surrogate or a NUL.
std::optional<std::string> utf16_to_utf8(const char16_t* text, size_t length);

} // namespace tolvex::io
