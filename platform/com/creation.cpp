// Apartments, class objects and object creation: a class is served by an object registered in this process (its
// own, or one a host loaded from a server library), or by the in-process server library the registry file names,
// which is loaded once and asked for its class object.
// Loaded servers stay loaded for the life of the process, so a routine found in one never goes stale.
#include <dlfcn.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/com/registry.h"
#include "platform/com/text.h"
#include "tolvex3/runtime.h"

namespace {

// Counts the successful CoInitializeEx calls of one thread and remembers the model chosen by the
// first. Being thread_local, it needs no lock, and each thread has to initialize for itself.
struct apartment_state {
    unsigned entries = 0;
    DWORD model = 0;
};
thread_local apartment_state apartment;

using get_class_object_routine = HRESULT (*)(REFCLSID, REFIID, void**);
using no_argument_routine = HRESULT (*)();

struct loaded_module {
    std::string path;
    void* handle = nullptr;
};
// Guards modules. It is held while a library is being loaded, but not while a routine found in it
// runs.
std::mutex modules_mutex;
std::vector<loaded_module> modules;

// object holds a reference from registration until CoRevokeClassObject; context is the mask of
// CLSCTX bits the class answers to.
struct registered_class {
    DWORD cookie;
    CLSID clsid;
    IUnknown* object;
    DWORD context;
};
std::mutex classes_mutex;
std::vector<registered_class> classes;
// Starts at 1, so a cookie variable left at 0 does not match the first registrations. It is
// changed only under classes_mutex.
DWORD next_cookie = 1;

// The exported routine name of the server at path, loading the server first if needed; null when either fails.
void* server_routine(const std::string& path, const char* name, HRESULT& failure) {
    std::lock_guard lock(modules_mutex);
    void* handle = nullptr;
    for (const auto& m : modules)
        if (m.path == path)
            handle = m.handle;
    if (!handle) {
        // RTLD_NOW makes unresolved symbols fail here rather than in a later call. RTLD_LOCAL
        // keeps the servers apart, as they all export the same routine names.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failure = CO_E_DLLNOTFOUND;
            return nullptr;
        }
        modules.push_back({path, handle});
    }
    // A library that loads but lacks the routine stays in the list, so the next request for it
    // skips dlopen.
    void* routine = ::dlsym(handle, name);
    failure = routine ? S_OK : CO_E_ERRORINDLL;
    return routine;
}

HRESULT class_object_in_process(REFCLSID clsid, DWORD context, REFIID iid, void** out) {
    std::lock_guard lock(classes_mutex);
    // The first registration that matches the class and shares at least one context bit wins, so
    // an earlier one hides a later one for the same class.
    for (const auto& c : classes)
        if (c.clsid == clsid && (c.context & context))
            return c.object->QueryInterface(iid, out);
    return REGDB_E_CLASSNOTREG;
}

HRESULT server_class_object(const char* module_path, REFCLSID clsid, REFIID iid, void** out) {
    HRESULT result = S_OK;
    auto routine = reinterpret_cast<get_class_object_routine>(server_routine(module_path, "DllGetClassObject", result));
    return routine ? routine(clsid, iid, out) : result;
}

HRESULT class_object_from_registry(REFCLSID clsid, REFIID iid, void** out) {
    tolvex::com::registry r;
    HRESULT result = tolvex::com::read_registry(r);
    if (FAILED(result))
        return result;
    auto path = r.value("CLSID\\" + tolvex::com::guid_to_string(clsid) + "\\InprocServer32");
    if (!path || path->empty())
        return REGDB_E_CLASSNOTREG;
    return server_class_object(path->c_str(), clsid, iid, out);
}

HRESULT run_server_routine(const char* module_path, const char* name) {
    if (!module_path)
        return E_INVALIDARG;
    HRESULT result = S_OK;
    auto routine = reinterpret_cast<no_argument_routine>(server_routine(module_path, name, result));
    return routine ? routine() : result;
}

} // namespace

extern "C" {

HRESULT CoInitializeEx(void*, DWORD flags) {
    DWORD model = flags & COINIT_APARTMENTTHREADED;
    // A repeated call with the same model returns S_FALSE, yet it counts and needs its own
    // CoUninitialize. A call with another model fails and changes nothing, so it must not be
    // balanced.
    if (apartment.entries > 0) {
        if (apartment.model != model)
            return RPC_E_CHANGED_MODE;
        ++apartment.entries;
        return S_FALSE;
    }
    apartment.entries = 1;
    apartment.model = model;
    return S_OK;
}

void CoUninitialize() {
    if (apartment.entries == 0)
        return;
    // Only the last matching call drops the thread's pending error object: after two successful
    // initializations, the first CoUninitialize merely brings the count from 2 to 1.
    if (--apartment.entries == 0)
        SetErrorInfo(0, nullptr);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (apartment.entries == 0)
        return CO_E_NOTINITIALIZED;
    HRESULT result = class_object_in_process(clsid, context, iid, out);
    if (result != REGDB_E_CLASSNOTREG)
        return result;
    // Handlers, local and remote servers do not exist here: only in-process servers can answer.
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    return class_object_from_registry(clsid, iid, out);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The factory is needed just for this one call and is released whether or not creation
    // succeeded. The apartment check happens inside CoGetClassObject.
    IClassFactory* factory = nullptr;
    HRESULT result = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result))
        return result;
    result = factory->CreateInstance(outer, iid, out);
    factory->Release();
    return result;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD, DWORD* cookie) {
    if (!object || !cookie)
        return E_INVALIDARG;
    if (apartment.entries == 0)
        return CO_E_NOTINITIALIZED;
    std::lock_guard lock(classes_mutex);
    // The list keeps this reference, so the caller may release its own right after registering.
    object->AddRef();
    *cookie = next_cookie++;
    classes.push_back({*cookie, clsid, object, context});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    IUnknown* object = nullptr;
    {
        std::lock_guard lock(classes_mutex);
        for (auto it = classes.begin(); it != classes.end(); ++it)
            if (it->cookie == cookie) {
                object = it->object;
                classes.erase(it);
                break;
            }
    }
    if (!object)
        return E_INVALIDARG;
    // Released after the lock is gone: this may be the last reference, and a destructor that
    // registers or revokes a class would otherwise wait on classes_mutex forever.
    object->Release();
    return S_OK;
}

HRESULT CLSIDFromProgID(LPCOLESTR prog_id, CLSID* out) {
    if (!prog_id || !out)
        return E_INVALIDARG;
    auto name = tolvex::com::utf8_from_utf16(prog_id);
    // The name becomes the first part of a registry key path, so a backslash in it would address a
    // deeper key than a ProgID.
    if (!name || name->empty() || name->find('\\') != std::string::npos)
        return CO_E_CLASSSTRING;
    tolvex::com::registry r;
    HRESULT result = tolvex::com::read_registry(r);
    if (FAILED(result))
        return result;
    // A missing key and a value that is not a well-formed identifier both end in CO_E_CLASSSTRING,
    // with out left untouched.
    auto text = r.value(*name + "\\CLSID");
    auto id = text ? tolvex::com::guid_from_string(*text) : std::nullopt;
    if (!id)
        return CO_E_CLASSSTRING;
    *out = *id;
    return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* out) {
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    tolvex::com::registry r;
    HRESULT result = tolvex::com::read_registry(r);
    if (FAILED(result))
        return result;
    auto name = r.value("CLSID\\" + tolvex::com::guid_to_string(clsid) + "\\ProgID");
    auto wide = name ? tolvex::com::utf16_from_utf8(*name) : std::nullopt;
    if (!wide)
        return REGDB_E_CLASSNOTREG;
    // The caller owns the copy and frees it with CoTaskMemFree. The extra element is for the
    // terminator: a name of 5 units takes (5 + 1) * 2 = 12 bytes.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((wide->size() + 1) * sizeof(OLECHAR)));
    if (!copy)
        return E_OUTOFMEMORY;
    std::copy(wide->begin(), wide->end(), copy);
    copy[wide->size()] = 0;
    *out = copy;
    return S_OK;
}

// Needs no initialized apartment on the thread. The result is the server's own code, or the load
// failure if its routine could not be reached, and the library remains loaded afterwards.
HRESULT TolvexRegisterServer(const char* module_path) {
    return run_server_routine(module_path, "DllRegisterServer");
}

HRESULT TolvexUnregisterServer(const char* module_path) {
    return run_server_routine(module_path, "DllUnregisterServer");
}

HRESULT TolvexLoadServerClass(const char* module_path, REFCLSID clsid, DWORD* cookie) {
    if (!module_path || !cookie)
        return E_INVALIDARG;
    *cookie = 0;
    if (apartment.entries == 0)
        return CO_E_NOTINITIALIZED;
    IUnknown* factory = nullptr;
    HRESULT result = server_class_object(module_path, clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result))
        return result;
    result = CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie);
    factory->Release();
    return result;
}

} // extern "C"
