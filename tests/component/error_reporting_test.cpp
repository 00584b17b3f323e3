// report_error: which codes pass untouched, which keep their code and which fold into "Unexpected error", and
// the error info every reported code publishes.
#include "component/error_reporting.h"

#include <gtest/gtest.h>

#include "tests/support/com_host.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {
namespace {

// What collect hands back: the HRESULT it was given, unchanged, and the description it read.
// Source, help file and GUID are checked inside collect and not passed on.
struct reported {
    HRESULT code;
    std::u16string description;
};

// Takes the error info waiting on this thread and checks the parts that are the same for every
// reported code. GetErrorInfo also clears what it returns, so one case cannot be satisfied by the
// info of the case before it. Nothing waiting gives nullopt, the expected outcome for codes that
// pass untouched.
std::optional<reported> collect(HRESULT returned, const IID& iid) {
    tolvex3::com_ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK)
        return std::nullopt;
    GUID id{};
    info->GetGUID(&id);
    EXPECT_EQ(id, iid);
    tolvex3::unique_bstr source, description, help;
    info->GetSource(source.put());
    info->GetDescription(description.put());
    info->GetHelpFile(help.put());
    EXPECT_EQ(source.str(), u"ZymTolvex3.Tolvex3.1");
    EXPECT_EQ(help.str(), u"");
    return reported{returned, description.str()};
}

TEST(ReportError, MapsEveryCodeAsTheTableSays) {
    test::apartment apartment;
    // A code is reported if bit 0x40000 is set and it lies above 0x80040300. 0x8007000E has the
    // bit, since 0x70000 contains 0x40000, but it is outside 0x80040301 to 0x8004030D, so it comes
    // back as 0x80040301.
    struct case_ {
        uint32_t code;
        uint32_t returned;
        const char16_t* message; // null: no error info
    } cases[] = {
        {0, 0, nullptr},
        {1, 1, nullptr},
        {0x80004003u, 0x80004003u, nullptr}, // E_POINTER: another facility, bit 0x40000 clear
        {0x80004005u, 0x80004005u, nullptr},
        {0x80040300u, 0x80040300u, nullptr}, // at the boundary
        {0x8007000Eu, 0x80040301u, u"Unexpected error"},
        {0x80070057u, 0x80040301u, u"Unexpected error"},
        {0x80040301u, 0x80040301u, u"Unexpected error"},
        {0x80040302u, 0x80040302u, u"Open file error"},
        {0x80040303u, 0x80040303u, u"Tolvex3 internal exception"},
        {0x80040304u, 0x80040304u, u"Unsupported file format"},
        {0x80040305u, 0x80040305u, u"Cannot decode file"},
        {0x80040306u, 0x80040306u, u"Image has no thumbnail"},
        {0x80040307u, 0x80040307u, u"Unsupported thumb format"},
        {0x80040308u, 0x80040308u, u"Error reading NEF curve"},
        {0x80040309u, 0x80040309u, u"Cannot use camera white balance"},
        {0x8004030Au, 0x8004030Au, u"Internal memory operation error"},
        {0x8004030Bu, 0x8004030Bu, u"File not opened"},
        {0x8004030Cu, 0x8004030Cu, u"Cannot load thumbnail"},
        {0x8004030Du, 0x8004030Du, u"Cannot decode thumbnail image"},
        {0x8004030Eu, 0x80040301u, u"Unexpected error"},
        {0x8004030Fu, 0x80040301u, u"Unexpected error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        HRESULT returned = CTolvexATLError::report_error(static_cast<HRESULT>(c.code), IID_ITolvex3Metadata);
        EXPECT_EQ(static_cast<uint32_t>(returned), c.returned);
        auto info = collect(returned, IID_ITolvex3Metadata);
        ASSERT_EQ(info.has_value(), c.message != nullptr);
        if (info) {
            EXPECT_EQ(info->description, c.message);
        }
    }
    // The text lookup takes the bare number and knows 0x0E, although report_error folds 0x8004030E
    // into 0x80040301 and its general message. Zero has no text of its own and falls back to that
    // message too.
    EXPECT_STREQ(CTolvexATLError::error_message_text(0x0E), "Memory manipulation error");
    EXPECT_STREQ(CTolvexATLError::error_message_text(0), "Unexpected error");
}

} // namespace
} // namespace tolvex
