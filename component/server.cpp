// The class factory of CTolvex3 and the server's live-object count. Server locks count like objects, so a host
// holding a lock keeps the library loaded with no object alive.
#include "component/server.h"

#include <atomic>
#include <new>

#include "component/tolvex3_object.h"

namespace tolvex {

namespace {

std::atomic<long> live_objects{0};

class tolvex3_factory final : public IClassFactory {
  public:
    tolvex3_factory() { server_object_created(); }
    ~tolvex3_factory() { server_object_destroyed(); }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        return CTolvex3::create(outer, iid, out);
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock)
            server_object_created();
        else
            server_object_destroyed();
        return S_OK;
    }

  private:
    std::atomic<ULONG> references_{1};
};

} // namespace

void server_object_created() {
    ++live_objects;
}

void server_object_destroyed() {
    --live_objects;
}

HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_Tolvex3)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) tolvex3_factory;
    if (!factory)
        return E_OUTOFMEMORY;
    HRESULT result = factory->QueryInterface(iid, out);
    factory->Release();
    return result;
}

HRESULT can_unload_now() {
    return live_objects == 0 ? S_OK : S_FALSE;
}

} // namespace tolvex
