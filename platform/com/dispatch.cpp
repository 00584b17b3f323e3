// Invoke and GetIDsOfNames over a described interface, and the coercions of the typed invokers.
// Arguments arrive last-first in DISPPARAMS; the invokers take them in declaration order.
#include "platform/com/dispatch.h"

#include "platform/com/text.h"

namespace tolvex::com {

namespace {

// The most parameters a described method may have.
constexpr size_t max_parameters = 16;

// Walks both strings in step and stops at the shorter one's end, so the final test passes only
// when both ended together: "Open" against "OpenAll" stops at i = 4 and fails. Only ASCII letters
// are folded. The unsigned cast keeps a char above 0x7F from becoming negative before the
// comparison.
bool same_name(const OLECHAR* wide, const char* ascii) {
    auto lower = [](char32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
    size_t i = 0;
    for (; wide[i] && ascii[i]; ++i)
        if (lower(wide[i]) != lower(static_cast<unsigned char>(ascii[i])))
            return false;
    return !wide[i] && !ascii[i];
}

const method_description* find_method(const interface_description& d, DISPID id) {
    for (size_t i = 0; i < d.method_count; ++i)
        if (d.methods[i].id == id)
            return &d.methods[i];
    return nullptr;
}

// GetErrorInfo empties the thread's slot and passes its reference to this function, hence the
// Release at the end. When nothing was published, only scode is filled in and the strings stay
// null.
void fill_exception(HRESULT code, EXCEPINFO& excep) {
    excep = {};
    excep.scode = code;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK)
        return;
    info->GetSource(&excep.bstrSource);
    info->GetDescription(&excep.bstrDescription);
    info->GetHelpFile(&excep.bstrHelpFile);
    info->GetHelpContext(&excep.dwHelpContext);
    info->Release();
}

} // namespace

HRESULT integer_argument(const VARIANT& v, int64_t low, int64_t high, int64_t& out) {
    bool by_reference = (v.vt & VT_BYREF) != 0;
    if (by_reference && !v.byref)
        return DISP_E_TYPEMISMATCH;
    // The integer members of the variant's union share one address, so a single pointer serves
    // both the by-value and the by-reference form, and the switch only picks the width to read.
    const void* p = by_reference ? v.byref : static_cast<const void*>(&v.llVal);
    int64_t value = 0;
    switch (v.vt & static_cast<VARTYPE>(~VT_BYREF)) {
    case VT_I1:
        value = *static_cast<const int8_t*>(p);
        break;
    case VT_UI1:
        value = *static_cast<const uint8_t*>(p);
        break;
    case VT_I2:
        value = *static_cast<const int16_t*>(p);
        break;
    case VT_UI2:
        value = *static_cast<const uint16_t*>(p);
        break;
    case VT_I4:
    case VT_INT:
        value = *static_cast<const int32_t*>(p);
        break;
    case VT_UI4:
    case VT_UINT:
        value = *static_cast<const uint32_t*>(p);
        break;
    case VT_I8:
        value = *static_cast<const int64_t*>(p);
        break;
    case VT_UI8: {
        uint64_t u = *static_cast<const uint64_t*>(p);
        // Values above INT64_MAX would turn negative in the signed range check below, so they are
        // refused before the cast.
        if (u > static_cast<uint64_t>(INT64_MAX))
            return DISP_E_OVERFLOW;
        value = static_cast<int64_t>(u);
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    // The bounds are those of the parameter's own type. For a ULONG, low is 0 and high 4294967295,
    // so a VT_I4 of -1 overflows while a VT_I8 of 5 passes. On failure out is left untouched.
    if (value < low || value > high)
        return DISP_E_OVERFLOW;
    out = value;
    return S_OK;
}

// The string is borrowed, not copied: out points at the caller's BSTR and must not be freed here.
// An empty variant counts as a null string.
HRESULT string_argument(const VARIANT& v, BSTR& out) {
    switch (v.vt) {
    case VT_EMPTY:
        out = nullptr;
        return S_OK;
    case VT_BSTR:
        out = v.bstrVal;
        return S_OK;
    case VT_BSTR | VT_BYREF:
        if (!v.pbstrVal)
            return DISP_E_TYPEMISMATCH;
        out = *v.pbstrVal;
        return S_OK;
    case VT_VARIANT | VT_BYREF:
        // Refusing a by-reference variant inside another keeps the recursion to a single level.
        if (!v.pvarVal || (v.pvarVal->vt & VT_BYREF))
            return DISP_E_TYPEMISMATCH;
        return string_argument(*v.pvarVal, out);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// A plain structure copy without VariantCopy, so out shares strings and pointers with the caller's
// variant and must not be cleared.
HRESULT variant_argument(const VARIANT& v, VARIANT& out) {
    if (v.vt == (VT_VARIANT | VT_BYREF)) {
        if (!v.pvarVal)
            return DISP_E_TYPEMISMATCH;
        out = *v.pvarVal;
    } else {
        out = v;
    }
    return S_OK;
}

void store_out_value(VARIANT& v, VARTYPE vt, BSTR value) {
    v.vt = vt;
    v.bstrVal = value;
}
// No AddRef: the reference the method returned moves into the variant.
void store_out_value(VARIANT& v, VARTYPE vt, IUnknown* value) {
    v.vt = vt;
    v.punkVal = value;
}
void store_out_value(VARIANT& v, VARTYPE vt, ULONG value) {
    v.vt = vt;
    v.ulVal = value;
}
void store_out_value(VARIANT& v, VARTYPE vt, USHORT value) {
    v.vt = vt;
    v.uiVal = value;
}
// SysFreeString accepts null, so no check is needed, unlike for the interface pointer below.
void discard_out_value(BSTR value) {
    SysFreeString(value);
}
void discard_out_value(IUnknown* value) {
    if (value)
        value->Release();
}

HRESULT dispatch_ids_of_names(const interface_description& d, LPOLESTR* names, UINT count, DISPID* ids) {
    if (!names || !ids)
        return E_INVALIDARG;
    if (count == 0)
        return S_OK;
    // Filled in first so that an early failure leaves no id unset; the loop below also reads
    // DISPID_UNKNOWN as "not matched yet".
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (!names[0])
        return DISP_E_UNKNOWNNAME;
    const method_description* method = nullptr;
    for (size_t m = 0; m < d.method_count && !method; ++m)
        if (same_name(names[0], d.methods[m].name))
            method = &d.methods[m];
    if (!method)
        return DISP_E_UNKNOWNNAME;
    ids[0] = method->id;
    HRESULT result = S_OK;
    for (UINT i = 1; i < count; ++i) {
        for (size_t p = 0; names[i] && p < method->param_count && ids[i] == DISPID_UNKNOWN; ++p)
            if (same_name(names[i], method->params[p].name))
                ids[i] = static_cast<DISPID>(p);
        if (ids[i] == DISPID_UNKNOWN)
            result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

HRESULT dispatch_invoke(const interface_description& d, void* interface_pointer, DISPID id, WORD flags,
                        DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep_info, UINT* bad_argument) {
    const method_description* method = find_method(d, id);
    if (!method || !(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (!params || (params->cArgs && !params->rgvarg))
        return E_INVALIDARG;
    if (params->cNamedArgs)
        return DISP_E_NONAMEDARGS;
    size_t n = method->param_count;
    bool has_retval = n > 0 && method->params[n - 1].direction == param_out_retval;
    // A trailing retval may be left out. With n = 3 and a retval, 3 or 2 arguments are accepted,
    // and with 2 arguments[2] stays null, which tells the invoker to use result.
    if (n > max_parameters || !(params->cArgs == n || (has_retval && params->cArgs + 1 == n)))
        return DISP_E_BADPARAMCOUNT;
    VARIANT* arguments[max_parameters] = {};
    for (UINT i = 0; i < params->cArgs; ++i)
        arguments[i] = &params->rgvarg[params->cArgs - 1 - i];
    if (result)
        VariantInit(result);
    // Only what this call publishes may reach the caller's exception record.
    SetErrorInfo(0, nullptr);
    // No parameter can have this index, so any other value after the call means an argument failed
    // to bind and the method never ran.
    UINT bad_parameter = UINT32_MAX;
    HRESULT hr = method->invoke(interface_pointer, arguments, result, &bad_parameter);
    if (bad_parameter != UINT32_MAX) {
        if (bad_argument)
            *bad_argument = params->cArgs - 1 - bad_parameter;
        return hr;
    }
    if (FAILED(hr) && excep_info) {
        fill_exception(hr, *excep_info);
        return DISP_E_EXCEPTION;
    }
    return hr;
}

} // namespace tolvex::com
