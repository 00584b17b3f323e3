// Error info objects and the thread's current one. A failing method publishes an object describing the failure;
// the host collects it with GetErrorInfo on the same thread, which hands it over and clears the slot.
#include <atomic>
#include <new>
#include <string>

#include "tolvex3/runtime.h"

namespace {

std::u16string copy_text(LPCOLESTR text) {
    return text ? std::u16string(text) : std::u16string();
}

// Gives the caller a fresh BSTR to free, so the stored text stays valid for further calls. Empty
// text yields an empty string, not null.
HRESULT hand_out(const std::u16string& text, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

class error_info final : public IErrorInfo, public ICreateErrorInfo {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        // The class has two bases that each derive from IUnknown, so IUnknown must be answered
        // through the same one every time: COM compares those pointers to decide whether two
        // interfaces belong to one object.
        if (iid == IID_IUnknown || iid == IID_IErrorInfo)
            *out = static_cast<IErrorInfo*>(this);
        else if (iid == IID_ICreateErrorInfo)
            *out = static_cast<ICreateErrorInfo*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The count is kept in a local because the member no longer exists once the object is
        // deleted.
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetGUID(GUID* out) override {
        if (!out)
            return E_POINTER;
        *out = interface_id_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return hand_out(source_, out); }
    HRESULT GetDescription(BSTR* out) override { return hand_out(description_, out); }
    HRESULT GetHelpFile(BSTR* out) override { return hand_out(help_file_, out); }
    HRESULT GetHelpContext(DWORD* out) override {
        if (!out)
            return E_POINTER;
        *out = help_context_;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID id) override {
        interface_id_ = id;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR text) override {
        source_ = copy_text(text);
        return S_OK;
    }
    HRESULT SetDescription(LPOLESTR text) override {
        description_ = copy_text(text);
        return S_OK;
    }
    HRESULT SetHelpFile(LPOLESTR text) override {
        help_file_ = copy_text(text);
        return S_OK;
    }
    HRESULT SetHelpContext(DWORD context) override {
        help_context_ = context;
        return S_OK;
    }

  private:
    // Starts at one: that reference belongs to whoever called CreateErrorInfo.
    std::atomic<ULONG> references_{1};
    GUID interface_id_ = GUID_NULL;
    std::u16string source_, description_, help_file_;
    DWORD help_context_ = 0;
};

// Holds one reference to the thread's current error info; released when the thread ends.
struct current_error_slot {
    IErrorInfo* info = nullptr;
    // Takes over the caller's reference to next and drops the one held before; it does no AddRef
    // itself.
    void replace(IErrorInfo* next) {
        if (info)
            info->Release();
        info = next;
    }
    ~current_error_slot() { replace(nullptr); }
};
thread_local current_error_slot current_error;

} // namespace

extern "C" {

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
    if (!out)
        return E_POINTER;
    auto* info = new (std::nothrow) error_info;
    *out = info;
    return info ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
    // The AddRef must come before replace. If info is already in the slot with a count of 1, it
    // goes to 2 and back to 1; in the other order it would be deleted and then stored. A null info
    // just clears the slot.
    if (info)
        info->AddRef();
    current_error.replace(info);
    return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** out) {
    if (!out)
        return E_POINTER;
    *out = current_error.info;
    // The slot's reference passes to the caller, so it is forgotten without a Release. A second
    // call in a row therefore gets null and S_FALSE.
    current_error.info = nullptr;
    return *out ? S_OK : S_FALSE;
}

} // extern "C"
