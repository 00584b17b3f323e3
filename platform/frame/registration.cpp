// Registry entries of the frame server: its class under its CLSID and ProgIDs, served in-process by the library
// that registered it. Frames are plain memory, so any thread may use them ("Both").
#include "platform/com/registry.h"
#include "platform/com/text.h"
#include "platform/frame/frame_server.h"

namespace tolvex::frame {

namespace {

const char* const friendly_name = "Tolvex3 Uncompressed Frame";

std::string class_key() {
    return "CLSID\\" + com::guid_to_string(CLSID_UncompressedFrame);
}

} // namespace

HRESULT register_server(const std::string& module_path) {
    if (module_path.empty())
        return SELFREG_E_CLASS;
    std::string clsid = com::guid_to_string(CLSID_UncompressedFrame);
    std::string key = class_key();
    HRESULT result = com::write_registry_entries({
        {key, "", friendly_name},
        {key + "\\ProgID", "", frame_prog_id},
        {key + "\\VersionIndependentProgID", "", frame_version_independent_prog_id},
        {key + "\\InprocServer32", "", module_path},
        {key + "\\InprocServer32", "ThreadingModel", "Both"},
        {frame_prog_id, "", friendly_name},
        {std::string(frame_prog_id) + "\\CLSID", "", clsid},
        {frame_version_independent_prog_id, "", friendly_name},
        {std::string(frame_version_independent_prog_id) + "\\CLSID", "", clsid},
        {std::string(frame_version_independent_prog_id) + "\\CurVer", "", frame_prog_id},
    });
    return SUCCEEDED(result) ? S_OK : SELFREG_E_CLASS;
}

HRESULT unregister_server() {
    HRESULT result = com::remove_registry_trees({class_key(), frame_prog_id, frame_version_independent_prog_id});
    return SUCCEEDED(result) ? S_OK : SELFREG_E_CLASS;
}

} // namespace tolvex::frame
