// Late binding from a description: names to DISPIDs, argument coercion and out-values, the failures a
// late-bound host must see, exceptions carried in EXCEPINFO, and the type info built from the same table.
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

#include "platform/com/text.h"
#include "tests/support/com_host.h"

namespace tolvex::com {
namespace {

// Exercises IDispatch as a table of descriptions supplies it. The constexpr tables describe the
// methods of ITestCalls, and test_calls hands them to dual_interface, whose Invoke converts the
// VARIANT arguments, calls the matching method and delivers out-values. The tests go through the
// helper call, which puts arguments into the order Invoke expects, and then look at the result,
// the error index, the EXCEPINFO or the object's reference count. The same tables feed the
// ITypeInfo checked at the end, so a change to a method must be made in its signature and its
// description together.
const IID IID_ITestCalls = {0xAAAAAAAA, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

struct ITestCalls : IDispatch {
    virtual HRESULT Sum(ULONG a, LONG b, ULONG* total) = 0;
    virtual HRESULT Echo(BSTR text, BSTR* copy) = 0;
    virtual HRESULT Hand(IUnknown** object) = 0;
    virtual HRESULT Keep(BSTR name, VARIANT value) = 0;
    virtual HRESULT Fetch(BSTR name, VARIANT* value) = 0;
    virtual HRESULT Fail(LONG code) = 0;
    virtual HRESULT Small(USHORT* value) = 0;
};

// Version 2.5 and locale 1033 come back through TYPEATTR in the type info test.
const library_description library = {&IID_ITestCalls, "TestLib", "Test library", 2, 5, 1033};
// Entries follow the C++ signature in order and type, and an out pointer carries VT_BYREF. The
// param_out_retval mark lets a caller leave the argument out and receive the value in Invoke's
// result instead.
constexpr param_description sum_params[] = {
    {"a", VT_UI4, param_in}, {"b", VT_I4, param_in}, {"total", VT_UI4 | VT_BYREF, param_out_retval}};
constexpr param_description echo_params[] = {{"text", VT_BSTR, param_in}, {"copy", VT_BSTR | VT_BYREF, param_out}};
constexpr param_description hand_params[] = {{"object", VT_UNKNOWN | VT_BYREF, param_out}};
constexpr param_description keep_params[] = {{"name", VT_BSTR, param_in}, {"value", VT_VARIANT, param_in}};
constexpr param_description fetch_params[] = {{"name", VT_BSTR, param_in}, {"value", VT_VARIANT | VT_BYREF, param_out}};
constexpr param_description fail_params[] = {{"code", VT_I4, param_in}};
constexpr param_description small_params[] = {{"value", VT_UI2 | VT_BYREF, param_out_retval}};
// The DISPIDs start at 10, so they cannot be mistaken for positions in this table.
constexpr method_description methods[] = {
    dispatch_method<&ITestCalls::Sum>(10, "Sum", "adds", sum_params),
    dispatch_method<&ITestCalls::Echo>(11, "Echo", "copies", echo_params),
    dispatch_method<&ITestCalls::Hand>(12, "Hand", "hands out", hand_params),
    dispatch_method<&ITestCalls::Keep>(13, "Keep", "keeps", keep_params),
    dispatch_method<&ITestCalls::Fetch>(14, "Fetch", "fetches", fetch_params),
    dispatch_method<&ITestCalls::Fail>(15, "Fail", "fails", fail_params),
    dispatch_method<&ITestCalls::Small>(16, "Small", "small", small_params),
};
// The 7 is the length of methods and has to change with it; it reappears as cFuncs.
const interface_description description = {
    &IID_ITestCalls, "ITestCalls", "Test calls", TKIND_DISPATCH, TYPEFLAG_FDUAL, methods, 7, &library};

class test_calls final : public dual_interface<ITestCalls> {
  public:
    test_calls() : dual_interface<ITestCalls>(description) {}
    ULONG references = 1;
    // Zeroed means VT_EMPTY, which Keep needs because VariantCopy clears its destination before
    // writing.
    VARIANT kept{};

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_ITestCalls) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<ITestCalls*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    // The addition is unsigned and wraps: 4 and -1 become 4 + 0xFFFFFFFF, which is 3 in 32 bits.
    HRESULT Sum(ULONG a, LONG b, ULONG* total) override {
        *total = a + static_cast<ULONG>(b);
        return S_OK;
    }
    // The length is passed explicitly, so embedded NULs survive, and a null text gives an empty
    // string. The caller owns the copy.
    HRESULT Echo(BSTR text, BSTR* copy) override {
        *copy = SysAllocStringLen(text, SysStringLen(text));
        return S_OK;
    }
    HRESULT Hand(IUnknown** object) override {
        // The reference added here belongs to whoever receives the pointer.
        AddRef();
        *object = static_cast<ITestCalls*>(this);
        return S_OK;
    }
    // Copies the value because the argument belongs to the caller and may be gone by the time
    // Fetch runs.
    HRESULT Keep(BSTR, VARIANT value) override { return VariantCopy(&kept, &value); }
    // The destination must already be a valid VARIANT, since VariantCopy clears it first.
    HRESULT Fetch(BSTR, VARIANT* value) override { return VariantCopy(value, &kept); }
    // Code 1 returns E_FAIL and publishes nothing; any other code publishes an error info and is
    // then returned as it is. The two paths let the tests tell fresh error details from stale
    // ones.
    HRESULT Fail(LONG code) override {
        if (code == 1)
            return E_FAIL;
        tolvex3::com_ptr<ICreateErrorInfo> create;
        CreateErrorInfo(create.put());
        create->SetDescription(const_cast<LPOLESTR>(u"it failed"));
        create->SetSource(const_cast<LPOLESTR>(u"Test.Calls"));
        tolvex3::com_ptr<IErrorInfo> info;
        create.query(IID_IErrorInfo, info);
        // The thread's slot takes its own reference, so both smart pointers may let go on return.
        SetErrorInfo(0, info.get());
        return code;
    }
    HRESULT Small(USHORT* value) override {
        *value = 0xBEEF;
        return S_OK;
    }
};

VARIANT of(LONG v) {
    VARIANT x{};
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
// Borrows the string: the VARIANT must not be cleared while someone else, such as a unique_bstr,
// still owns it.
VARIANT of(BSTR s) {
    VARIANT x{};
    x.vt = VT_BSTR;
    x.bstrVal = s;
    return x;
}
// The caller must pass a pointer to storage of exactly the type vt names, because the address is
// stored without a check.
VARIANT reference(VARTYPE vt, void* p) {
    VARIANT x{};
    x.vt = vt | VT_BYREF;
    x.byref = p;
    return x;
}

// Invokes with arguments given first-to-last, as a script would write them.
HRESULT call(IDispatch& d, DISPID id, std::vector<VARIANT> args, VARIANT* result = nullptr, EXCEPINFO* excep = nullptr,
             UINT* bad = nullptr, WORD flags = DISPATCH_METHOD) {
    // DISPPARAMS holds arguments last to first, so Sum(2, 3) travels as {3, 2}. The copies are
    // shallow, and strings and references still belong to the caller.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return d.Invoke(id, IID_NULL, 1033, flags, &params, result, excep, bad);
}

TEST(Dispatch, MapsNamesWithoutRegardToCase) {
    test_calls object;
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"sUM"), const_cast<LPOLESTR>(u"B"), const_cast<LPOLESTR>(u"nope")};
    DISPID ids[3];
    EXPECT_EQ(object.GetIDsOfNames(IID_NULL, names, 2, 1033, ids), S_OK);
    EXPECT_EQ(ids[0], 10);
    // After the method name, parameter names map to their zero-based position, so b gives 1.
    EXPECT_EQ(ids[1], 1);
    // One unknown name fails the whole call, but the array is still filled in, with DISPID_UNKNOWN
    // marking the culprit.
    EXPECT_EQ(object.GetIDsOfNames(IID_NULL, names, 3, 1033, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Summ")};
    EXPECT_EQ(object.GetIDsOfNames(IID_NULL, unknown, 1, 1033, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    // The interface argument is reserved and has to be IID_NULL.
    EXPECT_EQ(object.GetIDsOfNames(IID_ITestCalls, names, 1, 1033, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST(Dispatch, DeliversARetvalWhereverTheCallerWantsIt) {
    test_calls object;
    VARIANT result{};
    // Only a and b are given, so the total goes to result in its declared type.
    ASSERT_EQ(call(object, 10, {of(2), of(3)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_UI4);
    EXPECT_EQ(result.ulVal, 5u);

    LONG into_long = 0;
    // With a third argument the total is written through the reference and converted from VT_UI4
    // to the VT_I4 it points to.
    ASSERT_EQ(call(object, 10, {of(4), of(-1), reference(VT_I4, &into_long)}), S_OK);
    EXPECT_EQ(into_long, 3);

    VARIANT inner{};
    // A reference to a VARIANT accepts any type, so the value keeps VT_UI4 instead of being
    // converted.
    ASSERT_EQ(call(object, 10, {of(1), of(1), reference(VT_VARIANT, &inner)}), S_OK);
    EXPECT_EQ(inner.vt, VT_UI4);
    EXPECT_EQ(inner.ulVal, 2u);

    ASSERT_EQ(call(object, 16, {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_UI2);
    EXPECT_EQ(result.uiVal, 0xBEEF);
    // Nobody asked for the value: it is dropped.
    EXPECT_EQ(call(object, 10, {of(1), of(1)}), S_OK);
}

TEST(Dispatch, RefusesArgumentsThatDoNotFitAndNamesTheCulprit) {
    test_calls object;
    tolvex3::unique_bstr text(u"x");
    BSTR slot = nullptr;
    VARIANT big{};
    big.vt = VT_I8;
    big.llVal = int64_t{1} << 40;
    struct case_ {
        const char* what;
        std::vector<VARIANT> args;
        HRESULT expected;
        // Counts in the reversed order of DISPPARAMS: for Sum(-1, 1) the array is {1, -1}, so the
        // bad a is index 1, while a bad last argument is index 0. A wrong argument count blames no
        // single argument and leaves the 99 set before the call.
        UINT bad_argument;
    } cases[] = {
        {"string for a number", {of(1), of(text.get())}, DISP_E_TYPEMISMATCH, 0},
        {"negative for unsigned", {of(-1), of(1)}, DISP_E_OVERFLOW, 1},
        {"too wide for LONG", {of(1), big}, DISP_E_OVERFLOW, 0},
        {"retval of a wrong type", {of(1), of(1), reference(VT_BSTR, &slot)}, DISP_E_TYPEMISMATCH, 0},
        {"retval not by reference", {of(1), of(1), of(1)}, DISP_E_TYPEMISMATCH, 0},
        {"too few", {of(1)}, DISP_E_BADPARAMCOUNT, 99},
        {"too many", {of(1), of(1), of(1), of(1)}, DISP_E_BADPARAMCOUNT, 99},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        UINT bad = 99;
        EXPECT_EQ(call(object, 10, c.args, nullptr, nullptr, &bad), c.expected);
        EXPECT_EQ(bad, c.bad_argument);
    }
    EXPECT_EQ(call(object, 99, {}), DISP_E_MEMBERNOTFOUND);
    // Small exists, but only as a method; asking for it as a property put counts as not found.
    EXPECT_EQ(call(object, 16, {}, nullptr, nullptr, nullptr, DISPATCH_PROPERTYPUT), DISP_E_MEMBERNOTFOUND);
    DISPID named = 0;
    VARIANT one = of(1);
    // The last two numbers are one argument in total and one named argument, and the named one
    // alone causes the refusal.
    DISPPARAMS with_names{&one, &named, 1, 1};
    EXPECT_EQ(object.Invoke(15, IID_NULL, 0, DISPATCH_METHOD, &with_names, nullptr, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    EXPECT_EQ(object.Invoke(15, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
}

TEST(Dispatch, PassesStringsVariantsAndInterfacesWithExactOwnership) {
    test_calls object;
    tolvex3::unique_bstr text(u"hello");
    BSTR copy = nullptr;
    ASSERT_EQ(call(object, 11, {of(text.get()), reference(VT_BSTR, &copy)}), S_OK);
    EXPECT_EQ(std::u16string(copy), u"hello");
    SysFreeString(copy);
    // A VT_EMPTY argument is accepted where a string is expected and arrives as no text.
    VARIANT empty{};
    ASSERT_EQ(call(object, 11, {empty, reference(VT_BSTR, &copy)}), S_OK);
    EXPECT_EQ(SysStringLen(copy), 0u);
    SysFreeString(copy);

    VARIANT handed{};
    // Hand adds one reference, which moves into handed: the count goes from 1 to 2, and
    // VariantClear brings it back. A further AddRef without its Release inside Invoke would show
    // up here.
    ASSERT_EQ(call(object, 12, {reference(VT_VARIANT, &handed)}), S_OK);
    EXPECT_EQ(handed.vt, VT_UNKNOWN);
    EXPECT_EQ(object.references, 2u);
    VariantClear(&handed);
    EXPECT_EQ(object.references, 1u);

    // Checks that a VARIANT parameter passes through unconverted: 42 goes in as VT_I4 and comes
    // back as VT_I4.
    ASSERT_EQ(call(object, 13, {of(text.get()), of(42)}), S_OK);
    VARIANT fetched{};
    ASSERT_EQ(call(object, 14, {of(text.get()), reference(VT_VARIANT, &fetched)}), S_OK);
    EXPECT_EQ(fetched.vt, VT_I4);
    EXPECT_EQ(fetched.lVal, 42);
}

TEST(Dispatch, ReportsAFailingMethodThroughItsErrorInfo) {
    test::apartment apartment;
    test_calls object;
    EXCEPINFO excep{};
    // Given an EXCEPINFO, Invoke returns DISP_E_EXCEPTION and moves the method's own code into
    // scode.
    EXPECT_EQ(call(object, 15, {of(static_cast<LONG>(0x80040302u))}, nullptr, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<uint32_t>(excep.scode), 0x80040302u);
    EXPECT_EQ(std::u16string(excep.bstrDescription), u"it failed");
    EXPECT_EQ(std::u16string(excep.bstrSource), u"Test.Calls");
    // The caller owns the strings of the record; SysFreeString accepts null, so a missing help
    // file needs no check.
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);

    // A failure that publishes nothing does not inherit an older error info.
    object.Fail(static_cast<LONG>(0x80040303u));
    EXPECT_EQ(call(object, 15, {of(1)}, nullptr, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_FAIL);
    // The record still held the pointers freed above, so null also proves that Invoke resets it
    // and does not merely fill in what it has.
    EXPECT_EQ(excep.bstrDescription, nullptr);
    // Without an exception record the method's own code comes back.
    EXPECT_EQ(call(object, 15, {of(1)}), E_FAIL);
}

TEST(DispatchTypeInfo, DescribesTheInterfaceAndKeepsItsObjectAlive) {
    test_calls object;
    UINT count = 0;
    EXPECT_EQ(object.GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    tolvex3::com_ptr<ITypeInfo> info;
    // There is a single type info, at index 0, so 1 is already out of range.
    EXPECT_EQ(object.GetTypeInfo(1, 0, info.put()), DISP_E_BADINDEX);
    ASSERT_EQ(object.GetTypeInfo(0, 0, info.put()), S_OK);
    // The type info holds a reference to the object for as long as it lives; resetting it at the
    // end must return the count to 1.
    EXPECT_EQ(object.references, 2u);

    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, IID_ITestCalls);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attr->cFuncs, 7);
    EXPECT_EQ(attr->lcid, 1033u);
    EXPECT_EQ(attr->wMajorVerNum, 2);
    EXPECT_EQ(attr->wMinorVerNum, 5);
    // The attributes must go back to the type info that supplied them.
    info->ReleaseTypeAttr(attr);

    tolvex3::unique_bstr name, doc;
    // MEMBERID_NIL asks about the interface itself, whereas a DISPID such as 12 asks about that
    // method.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.put(), doc.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.str(), u"ITestCalls");
    EXPECT_EQ(doc.str(), u"Test calls");
    ASSERT_EQ(info->GetDocumentation(12, name.put(), doc.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.str(), u"Hand");
    EXPECT_EQ(doc.str(), u"hands out");
    EXPECT_EQ(info->GetDocumentation(77, name.put(), nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

    BSTR names[4] = {};
    UINT got = 0;
    ASSERT_EQ(info->GetNames(10, names, 4, &got), S_OK);
    // The method's name comes first, followed by its three parameters, total included.
    ASSERT_EQ(got, 4u);
    EXPECT_EQ(std::u16string(names[0]), u"Sum");
    EXPECT_EQ(std::u16string(names[3]), u"total");
    for (BSTR n : names)
        SysFreeString(n);

    // Built without the helper, so the order is already reversed: b is 5 and a is 6.
    VARIANT args[2] = {of(5), of(6)};
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result{};
    ASSERT_EQ(info->Invoke(static_cast<ITestCalls*>(&object), 10, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.ulVal, 11u);

    info.reset();
    EXPECT_EQ(object.references, 1u);
}

} // namespace
} // namespace tolvex::com
