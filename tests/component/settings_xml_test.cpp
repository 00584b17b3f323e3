// GetXML and ApplyXML as a host calls them: UTF-16 documents both ways, the mode argument ignored, strings
// that cannot be documents refused, and no error info on any path.
#include <gtest/gtest.h>

#include "component/tolvex3_object.h"
#include "settings/raw_settings_xml.h"
#include "tests/support/com_host.h"

namespace tolvex {
namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

// Members are destroyed in reverse order, so the object is released while the apartment still
// exists. The component pointer is borrowed from the object and holds no reference of its own.
struct settings_host {
    test::apartment apartment;
    com_ptr<ITolvex3> object;
    CTolvex3* component = nullptr;
    settings_host() {
        // A constructor cannot use ASSERT_EQ, which returns from the enclosing function, so a
        // failed creation is only recorded here.
        EXPECT_EQ(CTolvex3::create(nullptr, IID_ITolvex3, object.put_void()), S_OK);
        component = static_cast<CTolvex3*>(object.get());
    }
};

TEST(SettingsDocument, TravelsAsUtf16BothWays) {
    settings_host host;
    host.component->settings.darkness_level = 128;
    // 1.5 is exact in binary, so the text round trip can be compared with plain equality.
    host.component->settings.brightness_value = 1.5f;
    unique_bstr document;
    ASSERT_EQ(host.object->GetXML(document.put(), 12345), S_OK);
    std::string expected;
    ASSERT_EQ(write_settings_xml(host.component->settings, expected), S_OK);
    // The expected text is widened char by char, which matches UTF-16 as long as the written
    // document is ASCII.
    EXPECT_EQ(document.str(), std::u16string(expected.begin(), expected.end()));

    // Back to defaults, so the values checked below have to come from the document.
    host.component->settings = CRawSettings{};
    for (LONG mode : {0, 7}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(host.object->ApplyXML(document.get(), mode), S_OK);
        EXPECT_EQ(host.component->settings.darkness_level, 128);
        EXPECT_EQ(host.component->settings.brightness_value, 1.5f);
    }

    // Characters beyond ASCII reach the document layer as UTF-8.
    unique_bstr accented(u"<Tolvex3 note=\"\u00E9\u20AC\U0001F600\"><SimpleMode ver=\"4\"/></Tolvex3>");
    // The note holds characters of two, three and four UTF-8 bytes, the last a surrogate pair in
    // UTF-16. Version 4 shows that the element after it was still read.
    EXPECT_EQ(host.object->ApplyXML(accented.get(), 0), S_OK);
    EXPECT_EQ(host.component->settings.version, 4);
}

TEST(SettingsDocument, RefusesStringsThatCannotBeDocumentsWithoutErrorInfo) {
    settings_host host;
    const CRawSettings before = host.component->settings;
    const char16_t with_nul[] = u"<Tolvex3><SimpleMode ver=\"2\"/>\0</Tolvex3>";
    const char16_t unpaired[] = {u'<', u'a', u' ', u'v', u'=', u'"', 0xD800, u'"', u'/', u'>'};
    // Dividing by two gives UTF-16 units and the subtraction drops the terminator; the explicit
    // length keeps what follows the embedded NUL.
    unique_bstr nul(SysAllocStringLen(with_nul, sizeof with_nul / 2 - 1));
    // The array has no terminator, so its ten units are counted out.
    unique_bstr surrogate(SysAllocStringLen(unpaired, 10));
    unique_bstr wrong_root(u"<Settings><SimpleMode ver=\"2\"/></Settings>");
    unique_bstr refused_mode(u"<Tolvex3 mode=\"1\"><SimpleMode ver=\"2\"/></Tolvex3>");
    struct case_ {
        const char* what;
        BSTR text;
        HRESULT result;
    } cases[] = {
        {"an embedded NUL", nul.get(), E_INVALIDARG},
        {"an unpaired surrogate", surrogate.get(), E_INVALIDARG},
        {"another root", wrong_root.get(), E_FAIL},
        {"a mode", refused_mode.get(), E_NOTIMPL},
        {"null", nullptr, E_POINTER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first, so that S_FALSE below speaks for this call alone.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(host.object->ApplyXML(c.text, 0), c.result);
        // The refused documents carry ver="2", yet no setting may change.
        EXPECT_EQ(host.component->settings, before);
        com_ptr<IErrorInfo> info;
        EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);
    }
    EXPECT_EQ(host.object->GetXML(nullptr, 0), E_POINTER);
}

} // namespace
} // namespace tolvex
