// Creating objects: apartments required, class objects of this process first, then the in-process servers the
// registry names, with the failure codes hosts rely on; ProgIDs resolve through the same registry.
#include <gtest/gtest.h>

#include "platform/com/registry.h"
#include "platform/com/text.h"
#include "tests/support/com_host.h"
#include "tolvex3/uncompressed_frame.h"

namespace tolvex::com {
namespace {

// Creates COM objects by class id along the two routes that lead to a class object: one already
// registered in this process, or a server library that the registry names or that is loaded
// directly. Tests that create objects first declare an apartment, and a temporary registry keeps
// their entries away from the user's own. The counting factory shows whether a lookup reached it
// and whether its references balance, while the frame library gives a real server to load. After a
// class is revoked or unregistered, the same creation call has to fail with REGDB_E_CLASSNOTREG.
const CLSID test_class = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};

// Lives on the test's stack, so Release only counts down and deletes nothing. The count starts at
// 1 for the test's own hold, which makes a reference taken by the class table visible as 2.
struct counting_factory final : IClassFactory {
    ULONG references = 1;
    int created = 0;
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IClassFactory) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    HRESULT CreateInstance(IUnknown* outer, REFIID, void** out) override {
        // Counted before the aggregation check, so refused requests are included as well.
        ++created;
        *out = nullptr;
        // E_NOTIMPL marks an answer that came from this factory; a lookup that never found it
        // reports REGDB_E_CLASSNOTREG instead.
        return outer ? CLASS_E_NOAGGREGATION : E_NOTIMPL;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST(Creation, NeedsAnApartment) {
    // Starting from a non-null value lets the null check below prove that the failing call cleared
    // the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(test_class, nullptr, CLSCTX_ALL_SERVERS, IID_IUnknown, &out), CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);
    // There is still no apartment here, so E_POINTER also shows that the missing out pointer is
    // reported ahead of CO_E_NOTINITIALIZED.
    EXPECT_EQ(CoCreateInstance(test_class, nullptr, CLSCTX_ALL_SERVERS, IID_IUnknown, nullptr), E_POINTER);
}

TEST(Creation, FindsClassObjectsOfThisProcessByContext) {
    test::apartment apartment;
    test::temporary_registry registry;
    counting_factory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(test_class, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // Registration takes a reference of its own: 1 becomes 2.
    EXPECT_EQ(factory.references, 2u);

    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(test_class, nullptr, CLSCTX_ALL_SERVERS, IID_IUnknown, &out), E_NOTIMPL);
    EXPECT_EQ(factory.created, 1);
    // The class is registered for CLSCTX_INPROC_SERVER alone, so a request for a local server must
    // pass it by, leaving the created count at 1.
    EXPECT_EQ(CoCreateInstance(test_class, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(factory.created, 1);
    // The factory's reference taken for the call is given back.
    EXPECT_EQ(factory.references, 2u);

    // Revoking drops the table's reference, 2 back to 1, and uses up the cookie, so a second
    // revoke is an invalid argument. It has to happen before the factory goes out of scope.
    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory.references, 1u);
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    EXPECT_EQ(CoCreateInstance(test_class, nullptr, CLSCTX_ALL_SERVERS, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
}

TEST(Creation, ReportsWhatIsWrongWithARegisteredServer) {
    test::apartment apartment;
    test::temporary_registry scope;
    std::string key = "CLSID\\" + guid_to_string(test_class) + "\\InprocServer32";
    struct case_ {
        const char* library;
        HRESULT expected;
    } cases[] = {
        {"/nonexistent/libnothing.so", CO_E_DLLNOTFOUND},
        // A real library that is no server: the C library has no DllGetClassObject.
        {"libc.so.6", CO_E_ERRORINDLL},
        {"", REGDB_E_CLASSNOTREG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        // Every round writes the same key and value name, so each library path replaces the one
        // before it.
        ASSERT_EQ(write_registry_entries({{key, "", c.library}}), S_OK);
        void* out = nullptr;
        EXPECT_EQ(CoCreateInstance(test_class, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), c.expected);
        EXPECT_EQ(out, nullptr);
    }
}

TEST(Creation, ResolvesProgIdsBothWays) {
    // No apartment is declared: translating between ProgIDs and class ids needs the registry
    // alone.
    test::temporary_registry scope;
    std::string clsid = guid_to_string(test_class);
    ASSERT_EQ(write_registry_entries({{"Test.Thing.1\\CLSID", "", clsid},
                                      {"Test.Broken\\CLSID", "", "not a guid"},
                                      {"CLSID\\" + clsid + "\\ProgID", "", "Test.Thing.1"}}),
              S_OK);
    CLSID found{};
    // The lower-case spelling still matches because registry keys ignore case.
    EXPECT_EQ(CLSIDFromProgID(u"test.thing.1", &found), S_OK);
    EXPECT_EQ(found, test_class);
    // A key with malformed class id text, a missing key and a name containing a path separator all
    // give the same code.
    EXPECT_EQ(CLSIDFromProgID(u"Test.Broken", &found), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"Test.Missing", &found), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"CLSID\\Test.Thing.1", &found), CO_E_CLASSSTRING);

    LPOLESTR name = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(test_class, &name), S_OK);
    EXPECT_EQ(std::u16string(name), u"Test.Thing.1");
    // The returned name belongs to the caller and is freed with CoTaskMemFree, after its text has
    // been compared.
    CoTaskMemFree(name);
    EXPECT_EQ(ProgIDFromCLSID(IID_IUnknown, &name), REGDB_E_CLASSNOTREG);
}

TEST(Creation, LoadsARegisteredServerAndCreatesThroughIt) {
    test::apartment apartment;
    test::temporary_registry scope;
    ASSERT_EQ(TolvexRegisterServer(test::frame_library_path().c_str()), S_OK);
    tolvex3::com_ptr<IUncompressedFrame> frame;
    ASSERT_EQ(CoCreateInstance(CLSID_UncompressedFrame, nullptr, CLSCTX_ALL_SERVERS, IID_IUncompressedFrame,
                               frame.put_void()),
              S_OK);
    // A successful method call shows that the pointer handed out is a working IUncompressedFrame,
    // not just non-null.
    EXPECT_EQ(frame->AllocateBuffer(16), S_OK);
    ASSERT_EQ(TolvexUnregisterServer(test::frame_library_path().c_str()), S_OK);
    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_UncompressedFrame, nullptr, CLSCTX_ALL_SERVERS, IID_IUncompressedFrame, &out),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(TolvexRegisterServer("/nonexistent/lib.so"), CO_E_DLLNOTFOUND);
    EXPECT_EQ(TolvexRegisterServer(nullptr), E_INVALIDARG);
}

TEST(Creation, LoadsAServerClassIntoTheProcessWithoutTheRegistryFile) {
    // Starts at 1 so that the check for 0 shows the failing call resets it. This call must stay
    // above the apartment's declaration, since it expects CO_E_NOTINITIALIZED.
    DWORD cookie = 1;
    EXPECT_EQ(TolvexLoadServerClass(test::frame_library_path().c_str(), CLSID_UncompressedFrame, &cookie),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(cookie, 0u);
    test::apartment apartment;
    test::temporary_registry scope;
    const std::string frames = test::frame_library_path();
    struct case_ {
        const char* what;
        const char* library;
        HRESULT expected;
    } failures[] = {
        {"no library", "/nonexistent/libnothing.so", CO_E_DLLNOTFOUND},
        {"no server", "libc.so.6", CO_E_ERRORINDLL},
        {"a class the server does not serve", frames.c_str(), CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.what);
        // Always asks for test_class, which the frame library does not serve; with the other two
        // libraries the call fails earlier, at loading or at finding the entry point.
        EXPECT_EQ(TolvexLoadServerClass(c.library, test_class, &cookie), c.expected);
        EXPECT_EQ(cookie, 0u);
    }
    EXPECT_EQ(TolvexLoadServerClass(nullptr, CLSID_UncompressedFrame, &cookie), E_INVALIDARG);
    EXPECT_EQ(TolvexLoadServerClass(frames.c_str(), CLSID_UncompressedFrame, nullptr), E_INVALIDARG);

    ASSERT_EQ(TolvexLoadServerClass(frames.c_str(), CLSID_UncompressedFrame, &cookie), S_OK);
    tolvex3::com_ptr<IUncompressedFrame> frame;
    ASSERT_EQ(CoCreateInstance(CLSID_UncompressedFrame, nullptr, CLSCTX_ALL_SERVERS, IID_IUncompressedFrame,
                               frame.put_void()),
              S_OK);
    EXPECT_EQ(frame->AllocateBuffer(16), S_OK);
    // The registry file was never created, so the object above can only have come from the class
    // object registered by the load.
    EXPECT_FALSE(std::filesystem::exists(scope.path()));
    // The cookie from TolvexLoadServerClass is revoked like one from CoRegisterClassObject, and
    // the class is then unknown again.
    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_UncompressedFrame, nullptr, CLSCTX_ALL_SERVERS, IID_IUncompressedFrame, &out),
              REGDB_E_CLASSNOTREG);
}

} // namespace
} // namespace tolvex::com
