// UTF-8 to UTF-16 decoding (refusing overlong forms, surrogates and truncated sequences) and the GUID text form.
// The UTF-16 to UTF-8 direction is the one the file layer already has for paths.
#include "platform/com/text.h"

#include <cstdio>

#include "platform/io/utf16_path.h"
#include "tolvex3/runtime.h"

namespace tolvex::com {

// Decodes one sequence per pass: the lead byte gives the number of continuation bytes, each of
// which adds six bits. E2 82 AC starts with 2, becomes 0x82, then U+20AC. Any bad sequence
// discards the whole result; empty text gives an empty string, not nullopt.
std::optional<std::u16string> utf16_from_utf8(std::string_view text) {
    std::u16string out;
    // Enough for any input: one to three bytes yield one UTF-16 unit, four bytes yield two.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
        unsigned lead = byte(i);
        // 4 marks a byte that cannot start a sequence, such as a stray continuation byte 0x80.
        size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : 4;
        // The sequence needs extra + 1 bytes, so this must come before the loop below reads ahead.
        if (extra == 4 || extra >= text.size() - i)
            return std::nullopt;
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (byte(i + k) & 0x3F);
        }
        // Indexed by extra: a smaller value means an overlong form. C0 80 decodes to 0, below
        // 0x80, and is refused.
        static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (c < smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        // U+1F600 leaves 0xF600 after the subtraction, giving the pair D83D DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += extra + 1;
    }
    return out;
}

BSTR bstr_from_utf8(std::string_view text) {
    auto wide = utf16_from_utf8(text);
    // Checked before the cast to UINT, which would otherwise wrap a huge length into a small one.
    if (!wide || wide->size() > UINT32_MAX)
        return nullptr;
    return SysAllocStringLen(wide->data(), static_cast<UINT>(wide->size()));
}

std::optional<std::string> utf8_from_utf16(const OLECHAR* text) {
    size_t length = 0;
    while (text && text[length])
        ++length;
    return io::utf16_to_utf8(text, length);
}

std::optional<std::string> utf8_from_bstr(BSTR text) {
    // The length comes from the BSTR's prefix, so an embedded NUL reaches the converter instead of
    // ending the text early.
    return io::utf16_to_utf8(text, SysStringLen(text));
}

std::string guid_to_string(const GUID& id) {
    // 32 digits, 4 dashes and 2 braces make 38 characters, plus the NUL.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2, id.Data3,
                  id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return text;
}

std::optional<GUID> guid_from_string(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    // Positions of the 32 hexadecimal digits; the dashes sit between the groups.
    uint8_t digits[32];
    size_t n = 0;
    for (size_t i = 1; i < 37; ++i) {
        char c = text[i];
        bool dash_place = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash_place) {
            if (c != '-')
                return std::nullopt;
            continue;
        }
        // -1 marks a character that is not a hexadecimal digit.
        int value = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (value < 0)
            return std::nullopt;
        digits[n++] = static_cast<uint8_t>(value);
    }
    // Joins count digits from first, most significant first: digits 1, 10 give 0x1A.
    auto number = [&](size_t first, size_t count) {
        uint32_t v = 0;
        for (size_t k = 0; k < count; ++k)
            v = (v << 4) | digits[first + k];
        return v;
    };
    GUID id{};
    id.Data1 = number(0, 8);
    id.Data2 = static_cast<uint16_t>(number(8, 4));
    id.Data3 = static_cast<uint16_t>(number(12, 4));
    // The last 16 digits fill Data4 two at a time, so the dash after its second byte plays no
    // part.
    for (size_t k = 0; k < 8; ++k)
        id.Data4[k] = static_cast<uint8_t>(number(16 + 2 * k, 2));
    return id;
}

} // namespace tolvex::com

extern "C" {

// Returns the characters written including the NUL, 39, or 0 with out untouched when capacity is
// below that.
int StringFromGUID2(REFGUID id, LPOLESTR out, int capacity) {
    std::string text = tolvex::com::guid_to_string(id);
    if (!out || capacity < static_cast<int>(text.size()) + 1)
        return 0;
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<OLECHAR>(text[i]);
    out[text.size()] = 0;
    return static_cast<int>(text.size()) + 1;
}

// Null text ends in CO_E_CLASSSTRING like any malformed text, and *id is written only on success.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* id) {
    if (!id)
        return E_INVALIDARG;
    auto narrow = tolvex::com::utf8_from_utf16(text);
    auto parsed = narrow ? tolvex::com::guid_from_string(*narrow) : std::nullopt;
    if (!parsed)
        return CO_E_CLASSSTRING;
    *id = *parsed;
    return S_OK;
}

} // extern "C"
