// Late binding from a readable description: each method of a dual interface is listed with its DISPID, help
// string and parameters, and a typed invoker turns IDispatch::Invoke's variants into a plain vtable call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "tolvex3/runtime.h"

namespace tolvex::com {

// ---- Descriptions ----

enum param_direction : uint8_t { param_in, param_out, param_out_retval };

struct param_description {
    const char* name;
    VARTYPE type; // VT_BYREF marks the pointer parameters
    param_direction direction;
};

// Calls the method on interface_pointer with arguments[i] for parameter i (null only for an omitted retval) and
// writes a retval into result when given. When an argument does not fit its parameter the method is not called:
// the result is DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW and *bad_parameter the parameter's index, which otherwise
// stays as the caller set it.
using method_invoker = HRESULT (*)(void* interface_pointer, VARIANT* const* arguments, VARIANT* result,
                                   UINT* bad_parameter);

struct method_description {
    DISPID id;
    const char* name;
    const char* help;
    const param_description* params;
    size_t param_count;
    method_invoker invoke;
};

struct library_description {
    const GUID* id;
    const char* name;
    const char* help;
    WORD major_version;
    WORD minor_version;
    LCID locale;
};

struct interface_description {
    const IID* id;
    const char* name;
    const char* help;
    TYPEKIND kind;
    WORD type_flags;
    const method_description* methods;
    size_t method_count;
    const library_description* library;
};

struct coclass_member {
    const interface_description* member;
    INT impl_flags;
};

struct coclass_description {
    const CLSID* id;
    const char* name;
    const char* help;
    const coclass_member* members;
    size_t member_count;
    const library_description* library;
};

// ---- Typed invokers ----

// The variant type each C++ parameter type stands for.
template <class T> struct variant_type_of;
template <> struct variant_type_of<BSTR> : std::integral_constant<VARTYPE, VT_BSTR> {};
template <> struct variant_type_of<LONG> : std::integral_constant<VARTYPE, VT_I4> {};
template <> struct variant_type_of<ULONG> : std::integral_constant<VARTYPE, VT_UI4> {};
template <> struct variant_type_of<USHORT> : std::integral_constant<VARTYPE, VT_UI2> {};
template <> struct variant_type_of<VARIANT> : std::integral_constant<VARTYPE, VT_VARIANT> {};
template <> struct variant_type_of<IUnknown*> : std::integral_constant<VARTYPE, VT_UNKNOWN> {};
template <class T> struct variant_type_of<T*> : std::integral_constant<VARTYPE, variant_type_of<T>::value | VT_BYREF> {
};

// Coercions of an [in] argument; defined in dispatch.cpp.
HRESULT integer_argument(const VARIANT& v, int64_t low, int64_t high, int64_t& out);
HRESULT string_argument(const VARIANT& v, BSTR& out);
HRESULT variant_argument(const VARIANT& v, VARIANT& out);

// Storage for one argument while the method runs: bind() reads the caller's variant, get() is what the method
// receives, finish() writes an out value back where the caller wants it.
template <class T> struct argument;

template <class T> struct integer_in {
    T value = 0;
    HRESULT bind(VARIANT* v) {
        int64_t wide = 0;
        HRESULT r = integer_argument(*v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), wide);
        value = static_cast<T>(wide);
        return r;
    }
    T get() { return value; }
    void finish(VARIANT*) {}
};
template <> struct argument<LONG> : integer_in<LONG> {};
template <> struct argument<ULONG> : integer_in<ULONG> {};

template <> struct argument<BSTR> {
    BSTR value = nullptr;
    HRESULT bind(VARIANT* v) { return string_argument(*v, value); }
    BSTR get() { return value; }
    void finish(VARIANT*) {}
};

template <> struct argument<VARIANT> {
    VARIANT value{};
    HRESULT bind(VARIANT* v) { return variant_argument(*v, value); }
    VARIANT get() { return value; }
    void finish(VARIANT*) {}
};

// Stores a value of type T into a variant of type vt, handing over its ownership.
void store_out_value(VARIANT& v, VARTYPE vt, BSTR value);
void store_out_value(VARIANT& v, VARTYPE vt, IUnknown* value);
void store_out_value(VARIANT& v, VARTYPE vt, ULONG value);
void store_out_value(VARIANT& v, VARTYPE vt, USHORT value);
// Releases an out value nobody asked for.
void discard_out_value(BSTR value);
void discard_out_value(IUnknown* value);
inline void discard_out_value(ULONG) {}
inline void discard_out_value(USHORT) {}

// An out-argument of type T*: the caller's own storage (by-reference variant of the matching type), a variant
// it passes by reference, or, when omitted, the call's result.
template <class T> struct out_argument {
    static constexpr VARTYPE type = variant_type_of<T>::value;
    T local{};
    T* target = &local;
    VARIANT* inner = nullptr;
    bool to_result = false;

    static constexpr bool same_width(VARTYPE vt) {
        if constexpr (type == VT_UI4)
            return vt == VT_I4 || vt == VT_UINT || vt == VT_INT;
        else if constexpr (type == VT_UI2)
            return vt == VT_I2;
        else
            return false;
    }
    HRESULT bind(VARIANT* v) {
        if (!v) {
            to_result = true;
            return S_OK;
        }
        VARTYPE vt = v->vt & static_cast<VARTYPE>(~VT_BYREF);
        if (!(v->vt & VT_BYREF) || !v->byref)
            return DISP_E_TYPEMISMATCH;
        if (vt == type || same_width(vt))
            target = static_cast<T*>(v->byref);
        else if (vt == VT_VARIANT)
            inner = v->pvarVal;
        else
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    T* get() { return target; }
    // Out-arguments are written, never freed first: what the caller's variant held is the caller's.
    void finish(VARIANT* result) {
        if (inner)
            store_out_value(*inner, type, local);
        else if (to_result && result)
            store_out_value(*result, type, local);
        else if (to_result)
            discard_out_value(local);
    }
};
template <> struct argument<BSTR*> : out_argument<BSTR> {};
template <> struct argument<IUnknown**> : out_argument<IUnknown*> {};
template <> struct argument<ULONG*> : out_argument<ULONG> {};
template <> struct argument<USHORT*> : out_argument<USHORT> {};

// A VARIANT out-argument is always the caller's variant passed by reference, or the call's result.
template <> struct argument<VARIANT*> {
    VARIANT local{};
    VARIANT* target = &local;
    bool to_result = false;
    HRESULT bind(VARIANT* v) {
        if (!v) {
            to_result = true;
            return S_OK;
        }
        if (v->vt != (VT_VARIANT | VT_BYREF) || !v->pvarVal)
            return DISP_E_TYPEMISMATCH;
        target = v->pvarVal;
        return S_OK;
    }
    VARIANT* get() { return target; }
    void finish(VARIANT* result) {
        if (!to_result)
            return;
        if (result) {
            *result = local;
        } else {
            VariantClear(&local);
        }
    }
};

template <auto Method> struct method_signature;
template <class I, class... Args, HRESULT (I::*Method)(Args...)> struct method_signature<Method> {
    using interface_type = I;
    static constexpr size_t arity = sizeof...(Args);
    static constexpr VARTYPE types[arity + 1] = {variant_type_of<Args>::value..., VT_EMPTY};

    static HRESULT invoke(void* self, VARIANT* const* arguments, VARIANT* result, UINT* bad_parameter) {
        return call(static_cast<I*>(self), arguments, result, bad_parameter, std::index_sequence_for<Args...>());
    }

  private:
    template <size_t... N> static HRESULT call(I* self, [[maybe_unused]] VARIANT* const* arguments,
                                               [[maybe_unused]] VARIANT* result, [[maybe_unused]] UINT* bad_parameter,
                                               std::index_sequence<N...>) {
        std::tuple<argument<Args>...> bound;
        HRESULT failure = S_OK;
        // Binds in parameter order and stops at the first that does not fit.
        (void)((SUCCEEDED(failure = std::get<N>(bound).bind(arguments[N])) || (*bad_parameter = N, false)) && ...);
        if (FAILED(failure))
            return failure;
        HRESULT hr = (self->*Method)(std::get<N>(bound).get()...);
        (std::get<N>(bound).finish(result), ...);
        return hr;
    }
};

// A method entry whose parameter list is checked against the vtable signature while the table is compiled.
template <auto Method, size_t N> constexpr method_description
dispatch_method(DISPID id, const char* name, const char* help, const param_description (&params)[N]) {
    using signature = method_signature<Method>;
    static_assert(N == signature::arity, "the description lists a different number of parameters");
    for (size_t i = 0; i < N; ++i) {
        if (params[i].type != signature::types[i])
            throw std::logic_error("a described parameter type differs from the method's");
        bool pointer = (params[i].type & VT_BYREF) != 0;
        if (pointer != (params[i].direction != param_in))
            throw std::logic_error("[in] parameters are values, [out] parameters pointers");
        if (params[i].direction == param_out_retval && i + 1 != N)
            throw std::logic_error("only the last parameter can be the retval");
    }
    return {id, name, help, params, N, &signature::invoke};
}
template <auto Method> constexpr method_description dispatch_method(DISPID id, const char* name, const char* help) {
    static_assert(method_signature<Method>::arity == 0, "the description lists no parameters");
    return {id, name, help, nullptr, 0, &method_signature<Method>::invoke};
}

// ---- The IDispatch side ----

// Names to DISPIDs: rgszNames[0] is a method (matched without regard to case), the rest its parameters.
HRESULT dispatch_ids_of_names(const interface_description& d, LPOLESTR* names, UINT count, DISPID* ids);
// Invokes a described method on interface_pointer. A failing method is reported as DISP_E_EXCEPTION with the
// thread's error info moved into *excep_info when the caller gave one, else its code is returned as it is.
HRESULT dispatch_invoke(const interface_description& d, void* interface_pointer, DISPID id, WORD flags,
                        DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep_info, UINT* bad_argument);

// Type information of a described interface or class; keep_alive is held for as long as the type info lives,
// so the description (static data of the server that owns it) stays loaded.
HRESULT create_type_info(const interface_description& d, IUnknown* keep_alive, ITypeInfo** out);
HRESULT create_type_info(const coclass_description& d, IUnknown* keep_alive, ITypeInfo** out);

// The IDispatch half of a dual interface I, driven by its description. The final class supplies IUnknown and
// the methods of I.
template <class I> class dual_interface : public I {
  public:
    explicit dual_interface(const interface_description& description) : description_(description) {}

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        return create_type_info(description_, static_cast<I*>(this), out);
    }
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        return dispatch_ids_of_names(description_, names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep_info,
                   UINT* bad_argument) override {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        return dispatch_invoke(description_, static_cast<I*>(this), id, flags, params, result, excep_info,
                               bad_argument);
    }

  protected:
    ~dual_interface() = default;

  private:
    const interface_description& description_;
};

} // namespace tolvex::com
