// The frame server: the class object of CLSID_UncompressedFrame and its registration entries. The same code
// serves frames from libtolvex3frame.so (registered in the registry) or from a host that links it in.
#pragma once

#include <string>

#include "tolvex3/uncompressed_frame.h"

namespace tolvex::frame {

// A new, empty frame.
HRESULT create_frame(REFIID iid, void** out);
// What DllGetClassObject answers for this server.
HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** out);
// S_OK when no frame, class object or server lock of this server is alive.
HRESULT can_unload_now();
// Writes or removes the frame class's registry entries, with module_path as its in-process server.
HRESULT register_server(const std::string& module_path);
HRESULT unregister_server();

inline constexpr const char* frame_prog_id = "Tolvex3.UncompressedFrame.1";
inline constexpr const char* frame_version_independent_prog_id = "Tolvex3.UncompressedFrame";

} // namespace tolvex::frame
