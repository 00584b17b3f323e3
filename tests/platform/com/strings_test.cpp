// BSTR layout, variants' ownership, UTF-8 conversion and the GUID text form.
// These are the shapes hosts pass across the interfaces, so they must match the platform's to the byte.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/text.h"
#include "tolvex3/com_ptr.h"
#include "tolvex3/runtime.h"

namespace tolvex::com {
namespace {

// Pins down the memory layout and ownership rules of the basic types and the text conversions
// built on them. Strings and variants are checked by looking at raw memory, pointers and reference
// counts, while UTF-8 and GUID text are converted in both directions and compared. Malformed input
// must yield nullopt, null or an error code, never a partial result.
TEST(Bstr, CarriesItsByteLengthBeforeTheTextAndANulAfterIt) {
    const char16_t text[] = {u'a', 0, u'b'};
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    // Three UTF-16 units make 6 bytes; the terminator at s[3] is not counted, but the NUL at s[1]
    // is.
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[3], 0);
    SysFreeString(s);

    BSTR zeroed = SysAllocStringLen(nullptr, 2);
    EXPECT_EQ(zeroed[0], 0);
    EXPECT_EQ(SysStringLen(zeroed), 2u);
    SysFreeString(zeroed);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // Twice 0x80000000 is 2^32, which does not fit the 32-bit byte length, so the request must
    // fail instead of wrapping to a tiny block.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

TEST(Variant, ClearAndCopyManageWhatTheyHold) {
    struct counted final : IUnknown {
        ULONG references = 1;
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return ++references; }
        ULONG Release() override { return --references; }
    } object;

    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    a.vt = VT_UNKNOWN;
    a.punkVal = &object;
    object.AddRef();
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // One reference for the test, one for a and one that VariantCopy added for b.
    EXPECT_EQ(object.references, 3u);
    VariantClear(&a);
    VariantClear(&b);
    EXPECT_EQ(object.references, 1u);
    EXPECT_EQ(a.vt, VT_EMPTY);

    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(u"text");
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // A string is duplicated, not shared, so each variant can free its own.
    EXPECT_NE(b.bstrVal, a.bstrVal);
    EXPECT_EQ(std::u16string(b.bstrVal), u"text");
    VariantClear(&a);
    VariantClear(&b);
}

TEST(Utf8, ConvertsBothWaysAndRefusesMalformedText) {
    // In the valid three-byte case, E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC. The last
    // malformed one, F4 90 80 80, gives 0x110000, one past the largest code point.
    struct case_ {
        const char* utf8;
        std::optional<std::u16string> utf16;
    } cases[] = {
        {"plain", u"plain"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x93\xB7", u"\U0001F4F7"},
        {"\xC0\xAF", std::nullopt},         // overlong
        {"\xED\xA0\x80", std::nullopt},     // surrogate
        {"\xE2\x82", std::nullopt},         // truncated
        {"\x80", std::nullopt},             // stray continuation
        {"\xF4\x90\x80\x80", std::nullopt}, // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16);
        if (c.utf16) {
            tolvex3::unique_bstr b(bstr_from_utf8(c.utf8));
            EXPECT_EQ(utf8_from_bstr(b.get()), std::string(c.utf8));
        } else {
            EXPECT_EQ(bstr_from_utf8(c.utf8), nullptr);
        }
    }
    // A high surrogate without its partner stands for no character, so conversion fails; a null
    // pointer, by contrast, counts as empty text.
    const char16_t lone[] = {0xD800, 0};
    EXPECT_EQ(utf8_from_utf16(lone), std::nullopt);
    EXPECT_EQ(utf8_from_utf16(nullptr), std::string());
}

TEST(GuidText, RoundTripsAndRejectsEveryOtherShape) {
    const GUID id = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_EQ(guid_to_string(id), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(guid_from_string("{01234567-89ab-cdef-0123-456789abcdef}"), id);
    for (const char* bad : {"01234567-89AB-CDEF-0123-456789ABCDEF", "{01234567-89AB-CDEF-0123-456789ABCDEF",
                            "{01234567-89AB-CDEF-0123+456789ABCDEF}", "{0123456G-89AB-CDEF-0123-456789ABCDEF}", ""})
        EXPECT_EQ(guid_from_string(bad), std::nullopt) << bad;

    OLECHAR wide[39];
    // The text has 38 characters and the count includes the NUL, so 39 is the smallest buffer that
    // works.
    EXPECT_EQ(StringFromGUID2(id, wide, 39), 39);
    EXPECT_EQ(StringFromGUID2(id, wide, 38), 0);
    CLSID back{};
    // Relies on the refused call above having left the text from the first one in place.
    EXPECT_EQ(CLSIDFromString(wide, &back), S_OK);
    EXPECT_EQ(back, id);
    EXPECT_EQ(CLSIDFromString(u"nonsense", &back), CO_E_CLASSSTRING);
}

} // namespace
} // namespace tolvex::com
