// The component as a foreign host meets it: registered from the built library into a private registry file,
// created by ProgID through the runtime, called through the vtable and by name through IDispatch, its error
// info read after a failed open, and every registry entry gone after unregistering.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/registry.h"
#include "platform/com/text.h"
#include "tests/support/com_host.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {
namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

// Runs one registration through its whole life, in an order that matters: the final checks need
// the object released and both libraries unregistered. The apartment is declared first so that it
// is destroyed after the interface pointers.
TEST(ForeignHost, RegistersCreatesCallsAndUnregisters) {
    test::apartment apartment;
    test::temporary_registry registry;
    const std::string library = test::component_library_path();
    ASSERT_EQ(TolvexRegisterServer(library.c_str()), S_OK);
    ASSERT_EQ(TolvexRegisterServer(test::frame_library_path().c_str()), S_OK);

    // A snapshot of the registry file. Later changes do not show in it until it is read again, as
    // happens after unregistering.
    com::registry entries;
    ASSERT_EQ(com::read_registry(entries), S_OK);
    const std::string clsid = "CLSID\\" + com::guid_to_string(CLSID_Tolvex3);
    const std::string app_id = com::guid_to_string(APPID_Tolvex3);
    const std::string library_id = com::guid_to_string(LIBID_Tolvex3Lib);
    // The server is registered under the name it was loaded by, in its canonical folder.
    const std::filesystem::path loaded(library);
    // Resolves links in the folder but keeps the file name as loaded. If the name itself is a link
    // to a versioned file, the link's name is still the one expected.
    const std::string server = (std::filesystem::canonical(loaded.parent_path()) / loaded.filename()).string();
    // An empty name stands for the key's default value.
    struct expected {
        std::string key, name, value;
    } written[] = {
        {"AppID\\" + app_id, "", "ZymTolvex3"},
        {"AppID\\ZymTolvex3.DLL", "AppID", app_id},
        {"ZymTolvex3.Tolvex3.1\\CLSID", "", com::guid_to_string(CLSID_Tolvex3)},
        {"ZymTolvex3.Tolvex3\\CLSID", "", com::guid_to_string(CLSID_Tolvex3)},
        {"ZymTolvex3.Tolvex3\\CurVer", "", "ZymTolvex3.Tolvex3.1"},
        {clsid, "", "CTolvex3 Object"},
        {clsid, "AppID", app_id},
        {clsid + "\\ProgID", "", "ZymTolvex3.Tolvex3.1"},
        {clsid + "\\VersionIndependentProgID", "", "ZymTolvex3.Tolvex3"},
        {clsid + "\\InprocServer32", "", server},
        {clsid + "\\InprocServer32", "ThreadingModel", "apartment"},
        {clsid + "\\TypeLib", "", library_id},
        {"TypeLib\\" + library_id + "\\1.0", "", "ZymTolvex3 1.0 Type Library"},
        {"TypeLib\\" + library_id + "\\1.0\\409\\linux64", "", server},
        {"Interface\\" + com::guid_to_string(IID_ITolvex3), "", "ITolvex3"},
    };
    for (const auto& e : written)
        EXPECT_EQ(entries.value(e.key, e.name), e.value) << e.key << " " << e.name;
    // This key is checked for presence because it carries no value to compare.
    EXPECT_TRUE(entries.has_key(clsid + "\\Programmable"));

    // Creation by the version-independent ProgID, as a host would.
    CLSID found{};
    ASSERT_EQ(CLSIDFromProgID(u"ZymTolvex3.Tolvex3", &found), S_OK);
    ASSERT_EQ(found, CLSID_Tolvex3);
    com_ptr<ITolvex3> object;
    ASSERT_EQ(CoCreateInstance(found, nullptr, CLSCTX_INPROC_SERVER, IID_ITolvex3, object.put_void()), S_OK);

    // Through the vtable: a failed open and its error info.
    unique_bstr missing(u"/nonexistent/folder/IMG_0001.CR2");
    EXPECT_EQ(object->OpenFile(missing.get()), TOLVEX_E_OPEN_FILE);
    com_ptr<ISupportErrorInfo> support;
    ASSERT_EQ(object.query(IID_ISupportErrorInfo, support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITolvex3), S_OK);
    com_ptr<IErrorInfo> info;
    // Reads the info left by the failed OpenFile, so no other failing call may come between the
    // two.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    GUID iid{};
    info->GetGUID(&iid);
    EXPECT_EQ(iid, IID_ITolvex3);
    unique_bstr source, description;
    info->GetSource(source.put());
    info->GetDescription(description.put());
    EXPECT_EQ(source.str(), u"ZymTolvex3.Tolvex3.1");
    EXPECT_EQ(description.str(), u"Open file error: no such file");
    EXPECT_EQ(object->CloseFile(), S_OK);

    // By name through IDispatch.
    com_ptr<IDispatch> dispatch;
    ASSERT_EQ(object.query(IID_IDispatch, dispatch), S_OK);
    // The odd casing is deliberate: names must be matched without regard to case.
    LPOLESTR name[] = {const_cast<LPOLESTR>(u"openFILE")};
    DISPID open_id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, name, 1, 1033, &open_id), S_OK);
    EXPECT_EQ(open_id, 1);
    VARIANT argument{};
    argument.vt = VT_BSTR;
    // The variant borrows the string. The unique_bstr frees it, so the variant must not be
    // cleared.
    argument.bstrVal = missing.get();
    DISPPARAMS params{&argument, nullptr, 1, 0};
    EXCEPINFO excep{};
    // Invoke reports a failed method as DISP_E_EXCEPTION. The method's own HRESULT and texts
    // travel in excep.
    EXPECT_EQ(dispatch->Invoke(open_id, IID_NULL, 1033, DISPATCH_METHOD, &params, nullptr, &excep, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, TOLVEX_E_OPEN_FILE);
    EXPECT_EQ(std::u16string(excep.bstrDescription), u"Open file error: no such file");
    EXPECT_EQ(std::u16string(excep.bstrSource), u"ZymTolvex3.Tolvex3.1");
    // The caller owns the strings Invoke puts into EXCEPINFO and has to free them.
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);

    LPOLESTR close_name[] = {const_cast<LPOLESTR>(u"CloseFile")};
    DISPID close_id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, close_name, 1, 1033, &close_id), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(dispatch->Invoke(close_id, IID_NULL, 1033, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);

    // The metadata interface's own IDispatch, with a retval.
    com_ptr<ITolvex3Metadata> metadata;
    ASSERT_EQ(object.query(IID_ITolvex3Metadata, metadata), S_OK);
    LPOLESTR flags_name[] = {const_cast<LPOLESTR>(u"GetFlags")};
    DISPID flags_id = 0;
    ASSERT_EQ(metadata->GetIDsOfNames(IID_NULL, flags_name, 1, 1033, &flags_id), S_OK);
    EXPECT_EQ(flags_id, 6);
    VARIANT reserved{};
    reserved.vt = VT_I4;
    // One positional argument is passed. The retval is not counted among the arguments and comes
    // back through result.
    DISPPARAMS one{&reserved, nullptr, 1, 0};
    VARIANT result{};
    // S_FALSE is a success code, so it passes through Invoke unchanged and result is still filled
    // in.
    EXPECT_EQ(metadata->Invoke(flags_id, IID_NULL, 1033, DISPATCH_METHOD, &one, &result, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(result.vt, VT_UI4);
    EXPECT_EQ(result.ulVal, 0x4949u);

    // The server stays needed while anything of it lives, and is free to go afterwards.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto can_unload = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllCanUnloadNow"));
    ASSERT_NE(can_unload, nullptr);
    EXPECT_EQ(can_unload(), S_FALSE);
    // All four pointers refer to the same object, so each must go before the server may report
    // itself free. The error info is still held here and must not count.
    support.reset();
    dispatch.reset();
    metadata.reset();
    object.reset();
    EXPECT_EQ(can_unload(), S_OK);
    ::dlclose(handle);
    // Only the four entry points leave the library.
    EXPECT_EQ(::dlsym(handle, "_ZN6tolvex8CTolvex36createEP8IUnknownRK4GUIDPPv"), nullptr);

    ASSERT_EQ(TolvexUnregisterServer(library.c_str()), S_OK);
    ASSERT_EQ(TolvexUnregisterServer(test::frame_library_path().c_str()), S_OK);
    ASSERT_EQ(com::read_registry(entries), S_OK);
    // Both libraries wrote to this registry, so it is empty only if both removed everything they
    // had added.
    EXPECT_TRUE(entries.empty()) << entries.serialize();
    void* out = nullptr;
    // Neither route may find the class any more: the ProgID lookup fails first, then creation by a
    // CLSID the host already knows.
    EXPECT_EQ(CLSIDFromProgID(u"ZymTolvex3.Tolvex3", &found), CO_E_CLASSSTRING);
    EXPECT_EQ(CoCreateInstance(CLSID_Tolvex3, nullptr, CLSCTX_INPROC_SERVER, IID_ITolvex3, &out), REGDB_E_CLASSNOTREG);
}

} // namespace
} // namespace tolvex
