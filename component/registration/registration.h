// What registering the component writes into the registry (and unregistering removes): the AppID, both ProgIDs,
// the class with its in-process server, and the type library with its interfaces.
#pragma once

#include <string>

#include "tolvex3/types.h"

namespace tolvex {

inline constexpr const char* tolvex3_prog_id = "ZymTolvex3.Tolvex3.1";
inline constexpr const char* tolvex3_version_independent_prog_id = "ZymTolvex3.Tolvex3";
inline constexpr const char* tolvex3_friendly_name = "CTolvex3 Object";

HRESULT register_tolvex3(const std::string& module_path);
HRESULT unregister_tolvex3();

} // namespace tolvex
