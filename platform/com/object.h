// The plumbing every simple runtime object shares: one reference count starting at one, QueryInterface over a
// fixed list of interface identifiers, and a class factory over a creation routine.
#pragma once

#include <atomic>

#include "tolvex3/unknown.h"

namespace tolvex::com {

// Derived implements Interface (and nothing else that needs its own identity); Iids name the interfaces
// QueryInterface answers besides IID_IUnknown, all served by the Interface pointer.
template <class Derived, class Interface, const IID&... Iids> class reference_counted : public Interface {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (iid != IID_IUnknown && ((iid != Iids) && ...)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

  protected:
    ~reference_counted() = default;

  private:
    std::atomic<ULONG> references_{1};
};

// Objects of a class: creates them with outer as the aggregating object (null when none).
using object_creator = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);
// Counts what keeps a server loaded: +1 or -1 for every class object and server lock.
using server_lock = void (*)(int change);

// A class factory serving create, answering iid; it counts itself and its server locks through lock.
HRESULT create_class_factory(object_creator create, server_lock lock, REFIID iid, void** out);

} // namespace tolvex::com
