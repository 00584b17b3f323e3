// The settings record as the XML document hosts exchange with GetXML and ApplyXML: every field in a fixed
// element tree, and reading rules that take what a document names and leave the rest alone.
#pragma once

#include <string>
#include <string_view>

#include "settings/raw_settings.h"
#include "tolvex3/types.h"

namespace tolvex {

// The namespace the document's root declares for its elements.
inline constexpr const char* settings_namespace = "urn:tolvex3:settings:simple-mode";

// The whole record as document text. Ints are decimal, float values five significant digits, float ranges
// the shortest text that reads back exactly, switches 0 or 1. E_FAIL when the document cannot be made.
HRESULT write_settings_xml(const CRawSettings& settings, std::string& text);

// Overwrites the fields of the elements the document (UTF-8) names. E_INVALIDARG: the text does not load
// as a document; E_FAIL: its root is not Tolvex3 or has no SimpleMode; E_NOTIMPL: mode is not 0, or ver is
// not positive. The record is only changed when the result is S_OK.
HRESULT apply_settings_xml(CRawSettings& settings, std::string_view text);

} // namespace tolvex
