// The class object of CTolvex3 and the server's live-object count. Server locks count like objects, so a host
// holding a lock keeps the library loaded with no object alive.
#include "component/server.h"

#include <atomic>

#include "component/tolvex3_object.h"
#include "platform/com/object.h"

namespace tolvex {

namespace {

std::atomic<long> live_objects{0};

void count_server(int change) {
    live_objects += change;
}

} // namespace

void server_object_created() {
    count_server(1);
}

void server_object_destroyed() {
    count_server(-1);
}

HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_Tolvex3)
        return CLASS_E_CLASSNOTAVAILABLE;
    return com::create_class_factory(&CTolvex3::create, count_server, iid, out);
}

HRESULT can_unload_now() {
    return live_objects == 0 ? S_OK : S_FALSE;
}

} // namespace tolvex
