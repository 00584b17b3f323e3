// Type information served from the static descriptions of a server: names, help strings, DISPIDs, the members
// of a class, and late-bound calls. What hosts need to discover the interfaces by name; nothing of FUNCDESC.
#include <new>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/text.h"

namespace tolvex::com {

namespace {

// Fills one optional string result. A null out means the caller does not want it, and null text
// yields a null BSTR with S_OK. Text that is not valid UTF-8 also ends as E_OUTOFMEMORY, since
// bstr_from_utf8 returns null for both failures.
HRESULT hand_out(const char* text, BSTR* out) {
    if (!out)
        return S_OK;
    *out = text ? bstr_from_utf8(text) : nullptr;
    return (!text || *out) ? S_OK : E_OUTOFMEMORY;
}

// Describes either an interface or a coclass: one of the two description pointers is set and the
// other null, and each method branches on that. Interfaces answer for names and calls, coclasses
// for their member interfaces.
class described_type_info final : public reference_counted<described_type_info, ITypeInfo, IID_ITypeInfo> {
  public:
    described_type_info(const interface_description* i, const coclass_description* c, IUnknown* keep_alive)
        : interface_(i), coclass_(c), keep_alive_(keep_alive) {
        keep_alive_->AddRef();
    }
    ~described_type_info() { keep_alive_->Release(); }

    // The caller owns the returned block and must give it back through ReleaseTypeAttr, whose
    // delete matches the new here. Fields not assigned below stay zero.
    HRESULT GetTypeAttr(TYPEATTR** out) override {
        if (!out)
            return E_POINTER;
        auto* attr = new (std::nothrow) TYPEATTR{};
        if (!(*out = attr))
            return E_OUTOFMEMORY;
        const library_description* library = interface_ ? interface_->library : coclass_->library;
        attr->guid = interface_ ? *interface_->id : *coclass_->id;
        attr->lcid = library->locale;
        attr->memidConstructor = MEMBERID_NIL;
        attr->memidDestructor = MEMBERID_NIL;
        attr->cbAlignment = sizeof(void*);
        attr->wMajorVerNum = library->major_version;
        attr->wMinorVerNum = library->minor_version;
        if (interface_) {
            attr->typekind = interface_->kind;
            attr->cFuncs = static_cast<WORD>(interface_->method_count);
            attr->wTypeFlags = interface_->type_flags;
            bool dual = interface_->type_flags & TYPEFLAG_FDUAL;
            // Seven slots are the three of IUnknown and the four of IDispatch. Only a dual
            // interface adds its own methods to the table: with 5 methods and 8-byte pointers that
            // is 12 * 8 = 96 bytes, otherwise 56.
            attr->cbSizeVft = static_cast<WORD>((dual ? 7 + interface_->method_count : 7) * sizeof(void*));
        } else {
            attr->typekind = TKIND_COCLASS;
            attr->cImplTypes = static_cast<WORD>(coclass_->member_count);
            attr->wTypeFlags = TYPEFLAG_FCANCREATE;
        }
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }

    // Entry 0 is the method's name and the parameter names follow in order, cut off at capacity
    // without an error. A method with two parameters fills three entries, or just two when
    // capacity is 2.
    HRESULT GetNames(MEMBERID id, BSTR* names, UINT capacity, UINT* count) override {
        if (!names || !count)
            return E_INVALIDARG;
        *count = 0;
        const method_description* m = method(id);
        if (!m)
            return TYPE_E_ELEMENTNOTFOUND;
        for (size_t i = 0; i <= m->param_count && *count < capacity; ++i) {
            HRESULT r = hand_out(i == 0 ? m->name : m->params[i - 1].name, &names[*count]);
            if (FAILED(r))
                return r;
            // Raised only after the entry is filled, so on failure count still tells how many
            // entries came before the failing one.
            ++*count;
        }
        return S_OK;
    }

    // The reference handed out is simply the member's index, which GetRefTypeInfo takes back as an
    // index into the same coclass. It means nothing to another type info.
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* out) override {
        if (!out)
            return E_POINTER;
        if (!coclass_ || index >= coclass_->member_count)
            return TYPE_E_ELEMENTNOTFOUND;
        *out = index;
        return S_OK;
    }
    HRESULT GetImplTypeFlags(UINT index, INT* out) override {
        if (!out)
            return E_POINTER;
        if (!coclass_ || index >= coclass_->member_count)
            return TYPE_E_ELEMENTNOTFOUND;
        *out = coclass_->members[index].impl_flags;
        return S_OK;
    }
    // Builds a new type info on each call, passing on the same keep_alive_ so that the result
    // holds its own reference and may outlive this object.
    HRESULT GetRefTypeInfo(HREFTYPE reference, ITypeInfo** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!coclass_ || reference >= coclass_->member_count)
            return TYPE_E_ELEMENTNOTFOUND;
        return create_type_info(*coclass_->members[reference].member, keep_alive_, out);
    }

    // A coclass has no methods of its own, so every name is unknown there; callers must first go
    // to a member interface through GetRefTypeInfo.
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
        if (!interface_)
            return DISP_E_UNKNOWNNAME;
        return dispatch_ids_of_names(*interface_, names, count, ids);
    }
    // instance arrives untyped and is passed on as it is, so it must point to an object of the
    // described interface; only null is caught here.
    HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   UINT* bad_argument) override {
        if (!interface_)
            return TYPE_E_ELEMENTNOTFOUND;
        if (!instance)
            return E_INVALIDARG;
        return dispatch_invoke(*interface_, instance, id, flags, params, result, excep, bad_argument);
    }

    // MEMBERID_NIL asks about the type itself, any other id about one of its methods. The id is
    // resolved before any output is written, so an unknown id leaves them all untouched. Help
    // context and file are answered as 0 and null.
    HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* help_context, BSTR* help_file) override {
        const char* n = nullptr;
        const char* h = nullptr;
        if (id == MEMBERID_NIL) {
            n = interface_ ? interface_->name : coclass_->name;
            h = interface_ ? interface_->help : coclass_->help;
        } else if (const method_description* m = method(id)) {
            n = m->name;
            h = m->help;
        } else {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        if (help_context)
            *help_context = 0;
        if (help_file)
            *help_file = nullptr;
        HRESULT r = hand_out(n, name);
        if (SUCCEEDED(r))
            r = hand_out(h, doc);
        return r;
    }

    HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
    HRESULT GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
    HRESULT GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void**) override { return E_NOTIMPL; }
    HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetContainingTypeLib(ITypeLib**, UINT*) override { return E_NOTIMPL; }
    // Nothing to free, as GetFuncDesc and GetVarDesc hand out no descriptions.
    void ReleaseFuncDesc(FUNCDESC*) override {}
    void ReleaseVarDesc(VARDESC*) override {}

  private:
    // Linear search in which the first method with the id wins. The interface_ test in the loop
    // condition makes this return null for a coclass.
    const method_description* method(MEMBERID id) const {
        for (size_t i = 0; interface_ && i < interface_->method_count; ++i)
            if (interface_->methods[i].id == id)
                return &interface_->methods[i];
        return nullptr;
    }

    // Borrowed, like coclass_: neither is copied or freed here, so the descriptions must outlive
    // this object.
    const interface_description* interface_;
    const coclass_description* coclass_;
    // Counted reference, taken in the constructor and released in the destructor.
    IUnknown* keep_alive_;
};

// Expects exactly one of i and c to be non-null, which both create_type_info overloads ensure.
// keep_alive must not be null because the constructor calls AddRef on it unchecked.
HRESULT create(const interface_description* i, const coclass_description* c, IUnknown* keep_alive, ITypeInfo** out) {
    if (!out || !keep_alive)
        return E_POINTER;
    *out = new (std::nothrow) described_type_info(i, c, keep_alive);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

HRESULT create_type_info(const interface_description& d, IUnknown* keep_alive, ITypeInfo** out) {
    return create(&d, nullptr, keep_alive, out);
}

HRESULT create_type_info(const coclass_description& d, IUnknown* keep_alive, ITypeInfo** out) {
    return create(nullptr, &d, keep_alive, out);
}

} // namespace tolvex::com
