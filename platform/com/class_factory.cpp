// The class factory servers hand out from DllGetClassObject: it creates through the server's routine and counts
// itself and LockServer calls against the server, so the library stays loaded while either is alive.
#include <new>

#include "platform/com/object.h"

namespace tolvex::com {

namespace {

class class_factory final : public reference_counted<class_factory, IClassFactory, IID_IClassFactory> {
  public:
    class_factory(object_creator create, server_lock lock) : create_(create), lock_(lock) { lock_(1); }
    ~class_factory() { lock_(-1); }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        return create_(outer, iid, out);
    }
    HRESULT LockServer(BOOL lock) override {
        lock_(lock ? 1 : -1);
        return S_OK;
    }

  private:
    object_creator create_;
    server_lock lock_;
};

} // namespace

HRESULT create_class_factory(object_creator create, server_lock lock, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* factory = new (std::nothrow) class_factory(create, lock);
    if (!factory)
        return E_OUTOFMEMORY;
    HRESULT result = factory->QueryInterface(iid, out);
    factory->Release();
    return result;
}

} // namespace tolvex::com
