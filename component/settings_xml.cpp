// GetXML and ApplyXML: the settings record as a document, between the host's UTF-16 strings and the UTF-8 text
// of the document layer. Neither sets error info, and no failure of either changes the record.
#include <new>

#include "component/tolvex3_object.h"
#include "platform/com/text.h"
#include "settings/raw_settings_xml.h"

namespace tolvex {

HRESULT CTolvex3::GetXML(BSTR* bsSettingXML, LONG) {
    if (!bsSettingXML)
        return E_POINTER;
    *bsSettingXML = nullptr;
    try {
        std::string text;
        HRESULT result = write_settings_xml(settings, text);
        if (FAILED(result))
            return result;
        BSTR document = com::bstr_from_utf8(text);
        if (!document)
            return E_FAIL;
        *bsSettingXML = document;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

HRESULT CTolvex3::ApplyXML(BSTR bsSettingXML, LONG) {
    if (!bsSettingXML)
        return E_POINTER;
    try {
        // Unpaired surrogates and NUL characters cannot be in a document.
        std::optional<std::string> text = com::utf8_from_bstr(bsSettingXML);
        if (!text)
            return E_INVALIDARG;
        return apply_settings_xml(settings, *text);
    } catch (const std::bad_alloc&) {
        return E_INVALIDARG;
    }
}

} // namespace tolvex
