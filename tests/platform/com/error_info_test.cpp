// The thread's current error info: handed over once, separate for every thread, cleared when the apartment ends.
// Hosts read the error info right after a failed call, so its handover rules are what they depend on.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/com_host.h"

namespace tolvex::com {
namespace {

// Checks the per-thread error slot behind SetErrorInfo and GetErrorInfo. This helper fills an
// object through ICreateErrorInfo and returns its IErrorInfo side, which the tests then place in
// the slot. Reading the slot empties it, so each test reads in a fixed order and treats S_FALSE as
// the sign of an empty slot.
tolvex3::com_ptr<IErrorInfo> make_error(const char16_t* description) {
    tolvex3::com_ptr<ICreateErrorInfo> create;
    EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
    create->SetGUID(IID_IDispatch);
    create->SetSource(const_cast<LPOLESTR>(u"Source.1"));
    create->SetDescription(const_cast<LPOLESTR>(description));
    tolvex3::com_ptr<IErrorInfo> info;
    EXPECT_EQ(create.query(IID_IErrorInfo, info), S_OK);
    return info;
}

TEST(ErrorInfo, IsHandedOverOnceWithEverythingItWasGiven) {
    test::apartment apartment;
    // The temporary pointer dies at the end of this statement, so the slot has to hold its own
    // reference.
    SetErrorInfo(0, make_error(u"went wrong").get());
    tolvex3::com_ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    GUID id{};
    info->GetGUID(&id);
    EXPECT_EQ(id, IID_IDispatch);
    tolvex3::unique_bstr source, description, help;
    info->GetSource(source.put());
    info->GetDescription(description.put());
    info->GetHelpFile(help.put());
    EXPECT_EQ(source.str(), u"Source.1");
    EXPECT_EQ(description.str(), u"went wrong");
    EXPECT_EQ(help.str(), u"");
    // Starts at 7 so that the zero below proves the call wrote something.
    DWORD context = 7;
    info->GetHelpContext(&context);
    EXPECT_EQ(context, 0u);

    tolvex3::com_ptr<IErrorInfo> again;
    EXPECT_EQ(GetErrorInfo(0, again.put()), S_FALSE);
    EXPECT_FALSE(again);
}

TEST(ErrorInfo, BelongsToTheThreadThatSetIt) {
    test::apartment apartment;
    SetErrorInfo(0, make_error(u"main").get());
    std::thread other([] {
        test::apartment inner;
        tolvex3::com_ptr<IErrorInfo> info;
        EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);
        // Set last in this thread and never read here, so it would replace or follow "main" if the
        // slot were shared.
        SetErrorInfo(0, make_error(u"other").get());
    });
    other.join();
    tolvex3::com_ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    tolvex3::unique_bstr description;
    info->GetDescription(description.put());
    EXPECT_EQ(description.str(), u"main");
}

TEST(ErrorInfo, LeavingTheLastApartmentClearsIt) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    SetErrorInfo(0, make_error(u"pending").get());
    // Two calls balance the two successful initialisations. S_FALSE counts as one of them, whereas
    // the refused change of mode does not.
    CoUninitialize();
    CoUninitialize();
    IErrorInfo* info = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
}

} // namespace
} // namespace tolvex::com
