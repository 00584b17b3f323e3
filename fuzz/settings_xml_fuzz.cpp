// Applies arbitrary text as the settings document: the document layer over pugixml and every reading rule.
// The first byte chooses the host's path (the bytes as UTF-16, through ApplyXML) or UTF-8 text directly, and
// an allocation of the document layer to fail. What applied must write back as a document that applies again.
#include <cstdlib>
#include <cstring>
#include <string>

#include <pugixml.hpp>

#include "component/tolvex3_object.h"
#include "fuzz/support/fuzz_support.h"
#include "settings/raw_settings_xml.h"
#include "tolvex3/com_ptr.h"

using namespace tolvex;

namespace {

int allocations_left = 0;

void* allocate(size_t size) {
    if (allocations_left > 0 && --allocations_left == 0)
        return nullptr;
    return std::malloc(size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > fuzz::max_input_size)
        return 0;
    allocations_left = data[0] >> 4;
    pugi::set_memory_management_functions(allocate, std::free);
    CRawSettings settings;
    HRESULT result;
    if (data[0] & 1) {
        std::u16string wide((size - 1) / 2, u'\0');
        std::memcpy(wide.data(), data + 1, wide.size() * 2);
        tolvex3::com_ptr<ITolvex3> object;
        if (CTolvex3::create(nullptr, IID_ITolvex3, object.put_void()) != S_OK)
            return 0;
        tolvex3::unique_bstr text(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
        result = object->ApplyXML(text.get(), 0);
        settings = static_cast<CTolvex3*>(object.get())->settings;
    } else {
        result = apply_settings_xml(settings, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    }
    allocations_left = 0;
    if (result != S_OK && result != E_INVALIDARG && result != E_FAIL && result != E_NOTIMPL)
        __builtin_trap();
    if (result == S_OK) {
        std::string document;
        CRawSettings again;
        if (write_settings_xml(settings, document) != S_OK || apply_settings_xml(again, document) != S_OK)
            __builtin_trap();
    }
    return 0;
}
