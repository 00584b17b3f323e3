// The four entry points of libtolvex3.so; the version script keeps every other symbol inside the library.
// Kept out of the static library so that test programs and hosts may link several servers side by side.
#include "component/registration/registration.h"
#include "component/server.h"
#include "platform/com/registry.h"

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return tolvex::get_class_object(clsid, iid, out);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return tolvex::can_unload_now();
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    return tolvex::register_tolvex3(
        tolvex::com::module_path_containing(reinterpret_cast<const void*>(&DllRegisterServer)));
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return tolvex::unregister_tolvex3();
}

} // extern "C"
