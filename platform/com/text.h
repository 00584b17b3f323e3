// Conversions between the runtime's UTF-16 strings and the UTF-8 text of files, registry and messages.
// Used by the runtime itself and by the servers and hosts built on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tolvex3/types.h"

namespace tolvex::com {

// A new BSTR holding text; null when text is not valid UTF-8 or memory is short.
BSTR bstr_from_utf8(std::string_view text);
// UTF-16 of valid UTF-8 text, or nullopt.
std::optional<std::u16string> utf16_from_utf8(std::string_view text);
// UTF-8 of a NUL-terminated UTF-16 string (null reads as empty); nullopt on unpaired surrogates.
std::optional<std::string> utf8_from_utf16(const OLECHAR* text);
// UTF-8 of a BSTR (every character up to its length); nullopt on unpaired surrogates or an embedded NUL.
std::optional<std::string> utf8_from_bstr(BSTR text);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
std::string guid_to_string(const GUID& id);
// Accepts that form, braces required, either case.
std::optional<GUID> guid_from_string(std::string_view text);

} // namespace tolvex::com
