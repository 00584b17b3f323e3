// The component as an in-process server: its class object, the count of live objects that decides whether the
// library may be unloaded, and registration. libtolvex3.so exports these as its four entry points.
#pragma once

#include "tolvex3/types.h"

namespace tolvex {

HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** out);
HRESULT can_unload_now();

// Every object and class object of the server counts itself while it lives.
void server_object_created();
void server_object_destroyed();

} // namespace tolvex
