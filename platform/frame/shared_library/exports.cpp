// The four entry points of libtolvex3frame.so, the frame server a host registers; nothing else is exported.
// Kept out of the static library so that programs may link both the frame and the component servers.
#include "platform/com/registry.h"
#include "platform/frame/frame_server.h"

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return tolvex::frame::get_class_object(clsid, iid, out);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return tolvex::frame::can_unload_now();
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    return tolvex::frame::register_server(
        tolvex::com::module_path_containing(reinterpret_cast<const void*>(&DllRegisterServer)));
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return tolvex::frame::unregister_server();
}

} // extern "C"
